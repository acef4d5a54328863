import { afterEach, describe, expect, it } from 'vitest';
import type { Catalog, Client, Project } from '../../../bridge/types';
import { setLanguage } from '../../../kit/i18n/locale.svelte';
import { EditDraft } from './editDraft.svelte';
import { KundenForms } from './forms.svelte';
import {
  archiveRows, budgetMeter, budgetNumbers, chipCounts, clientDraft, clientInput, currencyCodes, figuresFrom,
  listChip, listEmpty, listedClients, listRows, meterWidths, overCount, pagerOf, planKind, planTexts, projectDraft,
  projectDraftValid, projectInput, swatchesFor, type Figures,
} from './clientsModel';
import { billingLink, openTimesheetQuery } from '../billing';

const client = (id: string, name: string, over: Partial<Client> = {}): Client => ({
  id, name, color: null, currencyCode: 'EUR', hourlyRate: 100, isActive: true, ...over,
});
const project = (id: string, clientId: string, name: string, over: Partial<Project> = {}): Project => ({
  id, clientId, name, hourlyRate: 0, billableDefault: true, isActive: true, ...over,
});

const catalog: Catalog = {
  clients: [
    client('TAVO-INTERNAL', 'Internal'),
    client('c-b', 'Beta'),
    client('c-a', 'Ärzte Alpha'),
    client('c-old', 'Old KG', { isActive: false, updatedAt: '2026-02-01T10:00:00Z' }),
  ],
  projects: [
    project('p-web', 'c-a', 'Website'),
    project('p-app', 'c-a', 'App'),
    project('p-logo', 'c-b', 'Logo'),
    project('p-int', 'TAVO-INTERNAL', 'General'),
    project('p-gone', 'c-b', 'Archived one', { isActive: false }),
  ],
};

const figures: Figures = figuresFrom({
  clients: [{ id: 'c-a', totalMinutes: 90, projects: [{ id: 'p-web', totalMinutes: 60 }] }],
  budgets: [
    { projectId: 'p-web', currencyCode: 'EUR', budgetType: 'hours', consumed: 125, limit: 600, state: 'tight' },
    { projectId: 'p-logo', currencyCode: 'EUR', budgetType: 'money', consumed: 1200, limit: 1000, state: 'over' },
  ],
  openByClient: [{ clientId: 'c-b', amount: 250, currencyCode: 'EUR', oldestStart: '2025-12-30T09:00:00Z' }],
});

afterEach(() => setLanguage('en'));

describe('clients list', () => {
  it('orders active clients by name ignoring accents, the internal client last', () => {
    const keys = listRows(catalog, figures, 'active', '').filter((r) => r.kind === 'client').map((r) => r.key);
    expect(keys).toEqual(['c:c-a', 'c:c-b', 'c:TAVO-INTERNAL']);
  });

  it('a search matching a project but not its client keeps the client row with all its count and only that project', () => {
    const rows = listRows(catalog, figures, 'active', '  web ');
    expect(rows.map((r) => r.key)).toEqual(['c:c-a', 'p:p-web']);
    expect(rows[0]).toMatchObject({ kind: 'client', projectCount: 2 });
  });

  it('a matching client shows all its active projects', () => {
    expect(listRows(catalog, figures, 'active', 'beta').map((r) => r.key)).toEqual(['c:c-b', 'p:p-logo']);
  });

  const chipCases: Array<[ReturnType<typeof listChip>, string[]]> = [
    ['open', ['c:c-b']],
    ['budget', ['c:c-a', 'c:c-b']],
  ];
  it.each(chipCases)('chip %s keeps %j (budget keeps a tight project too)', (chip, clients) => {
    expect(listRows(catalog, figures, chip, '').filter((r) => r.kind === 'client').map((r) => r.key)).toEqual(clients);
  });

  it('counts: active without the internal client, open, budget trouble, archive rows; over counts only "over"', () => {
    expect(chipCounts(catalog, figures)).toEqual({ active: 2, open: 1, budget: 2, archived: 2 });
    expect(overCount(catalog, figures, 'c-a')).toBe(0);
    expect(overCount(catalog, figures, 'c-b')).toBe(1);
  });

  it('only the internal client: the empty state', () => {
    expect(listEmpty({ clients: [client('tavo-internal', 'Internal')], projects: [] })).toBe(true);
    expect(listEmpty(catalog)).toBe(false);
  });

  it('archive rows: clients and projects by name; a search matches a project by its client', () => {
    expect(archiveRows(catalog, '').map((r) => r.key)).toEqual(['p:p-gone', 'c:c-old']);
    expect(archiveRows(catalog, 'beta').map((r) => r.key)).toEqual(['p:p-gone']);
  });

  it('an unknown chip falls back to active', () => {
    expect(listChip('nope')).toBe('active');
    expect(listChip('archived')).toBe('archived');
  });

  it('pager: position, neighbours, none for an item outside the list', () => {
    expect(pagerOf(['a', 'b', 'c'], 'b')).toEqual({ index: 2, total: 3, prev: 'a', next: 'c' });
    expect(pagerOf(['a'], 'x')).toBeNull();
  });

  it('the client pager follows the list: the internal client comes last whatever its name', () => {
    const ids = listedClients(catalog).map((c) => c.id);
    expect(ids).toEqual(['c-a', 'c-b', 'TAVO-INTERNAL']);
    expect(pagerOf(ids, 'c-a')).toEqual({ index: 1, total: 3, prev: null, next: 'c-b' });
  });
});

describe('drafts and inputs', () => {
  const incrementCases: Array<[number, string | null]> = [
    [0, null],
    [1, null],
    [15, 'up'],
  ];
  it.each(incrementCases)('increment %i sends mode %j', (increment, mode) => {
    const d = { ...clientDraft(null, 'CHF'), name: '  Neu  ', roundingIncrement: increment, roundingMode: 'up', hourlyRate: -5 };
    expect(clientInput(d)).toEqual({ name: 'Neu', hourlyRate: 0, color: '#A6A8C4', currencyCode: 'CHF', roundingIncrementMinutes: increment, roundingMode: mode });
    expect(projectInput({ ...projectDraft(null, 'c'), roundingIncrement: increment, roundingMode: 'up' }).roundingMode).toBe(mode);
  });

  it('a client draft takes the app currency for an empty code and nearest for a null mode', () => {
    expect(clientDraft(client('c', 'C', { currencyCode: '', roundingMode: null }), 'USD')).toMatchObject({ currencyCode: 'USD', roundingMode: 'nearest', color: '#A6A8C4' });
  });

  it('project input: budget only with a type; the new-project form sends none', () => {
    const d = { ...projectDraft(null, 'c'), name: ' P ', budgetType: 'hours' as const, budgetAmount: 20, budgetPeriod: 'total' };
    expect(projectInput(d)).toMatchObject({ name: 'P', projectDescription: null, budgetType: 'hours', budgetAmount: 20, budgetPeriod: 'total' });
    expect(projectInput(d, false)).toMatchObject({ budgetType: null, budgetAmount: 0, budgetPeriod: null });
    expect(projectInput({ ...d, budgetType: '' })).toMatchObject({ budgetType: null, budgetAmount: 0, budgetPeriod: null });
  });

  it('a project draft is valid with a name and a client', () => {
    expect(projectDraftValid({ ...projectDraft(null, 'c'), name: '  ' })).toBe(false);
    expect(projectDraftValid({ ...projectDraft(null, ''), name: 'x' })).toBe(false);
    expect(projectDraftValid({ ...projectDraft(null, 'c'), name: 'x' })).toBe(true);
  });

  it('edit draft: dirty after a change, discard restores, a refused save keeps it dirty, a saved copy becomes the initial', async () => {
    let answer = false;
    const sent: unknown[] = [];
    const edit = new EditDraft({ name: 'A', rate: 1 }, (d) => d.name.trim() !== '', async (d) => {
      sent.push(d);
      return answer;
    });
    expect(edit.dirty).toBe(false);
    edit.draft.name = 'B';
    expect(edit.dirty).toBe(true);
    edit.discard();
    expect(edit.draft.name).toBe('A');
    edit.draft.name = ' ';
    expect(await edit.save()).toBe(false);
    expect(sent).toEqual([]);
    edit.draft.name = 'C';
    expect(await edit.save()).toBe(false);
    expect(edit.dirty).toBe(true);
    answer = true;
    expect(await edit.save()).toBe(true);
    expect(edit.dirty).toBe(false);
    expect(sent).toEqual([{ name: 'C', rate: 1 }, { name: 'C', rate: 1 }]);
  });
});

describe('deleting a project: the plan', () => {
  const cases: Array<{ lang: 'en' | 'de'; plan: { deleteCount: number; deleteMinutes: number; keepCount: number }; kind: string; message: string; confirm: string }> = [
    {
      lang: 'en', plan: { deleteCount: 1, deleteMinutes: 90, keepCount: 2 }, kind: 'partial',
      message: '1 unbilled entry (1:30 h) is deleted. 2 entries are billed in ranvo and stay — so the project is archived and locked.',
      confirm: 'Delete 1 entry',
    },
    {
      lang: 'de', plan: { deleteCount: 1, deleteMinutes: 90, keepCount: 2 }, kind: 'partial',
      message: '1 nicht abgerechneter Eintrag (1:30 h) wird gelöscht. 2 Einträge sind in ranvo abgerechnet und bleiben erhalten — das Projekt wird deshalb archiviert und gesperrt.',
      confirm: '1 Eintrag löschen',
    },
    { lang: 'en', plan: { deleteCount: 3, deleteMinutes: 125, keepCount: 0 }, kind: 'all', message: 'The project and 3 entries (2:05 h) are deleted.', confirm: 'Delete project and 3 entries' },
    { lang: 'en', plan: { deleteCount: 0, deleteMinutes: 0, keepCount: 0 }, kind: 'empty', message: 'The project has no entries and is deleted.', confirm: 'Delete project' },
  ];
  it.each(cases)('$lang $kind', ({ lang, plan, kind, message, confirm }) => {
    setLanguage(lang);
    const full = { ...plan, running: false };
    expect(planKind(full)).toBe(kind);
    const texts = planTexts(full, 'Web');
    expect(texts.message).toBe(message);
    expect(texts.confirm).toBe(confirm);
  });
});

describe('links, exports and figures', () => {
  const linkCases: Array<[string, string | null, string]> = [
    ['C1-ABC', null, 'ranvo://bill?org=c1-abc'],
    ['C1-ABC', 'org_9', 'ranvo://bill?org=org_9'],
    ['weird id', null, 'ranvo://open'],
    ['x'.repeat(65), null, 'ranvo://open'],
  ];
  it.each(linkCases)('billing link of %s / %s', (id, org, link) => {
    expect(billingLink({ id, zgOrgId: org })).toBe(link);
  });

  it('the open-time timesheet runs from the oldest local day to today, across years', () => {
    const oldest = new Date(2025, 11, 30, 9, 0).toISOString();
    const now = new Date(2026, 2, 5, 14, 37).getTime();
    expect(openTimesheetQuery(oldest, now)).toEqual({
      period: 'custom', customStart: '2025-12-30', customEnd: '2026-03-05', compareStart: null, compareEnd: null, granularity: null, clientId: null,
    });
  });

  it('budget numbers: hours as HH:MM, money in the row currency', () => {
    setLanguage('en');
    expect(budgetNumbers(figures.budgets.get('p-web')!)).toBe('02:05 / 10:00');
    expect(budgetNumbers(figures.budgets.get('p-logo')!)).toMatch(/1,200\.00.*\/.*1,000\.00/);
  });

  it('meters: shares of the larger of sum and scale; bad values count 0; over budget hatches the excess', () => {
    expect(meterWidths([{ value: 1, pattern: 'solid' }, { value: 3, pattern: 'neutral' }])).toEqual([0.25, 0.75]);
    expect(meterWidths([{ value: 1, pattern: 'solid' }], 4)).toEqual([0.25]);
    expect(meterWidths([{ value: Number.NaN, pattern: 'solid' }, { value: -2, pattern: 'hatch' }])).toEqual([0, 0]);
    const m = budgetMeter(figures.budgets.get('p-logo')!);
    expect(m.parts.map((p) => p.value)).toEqual([1000, 200]);
    expect(m.scale).toBe(1200);
  });

  it('currency options add an unknown current code at the end; swatches add an own colour in upper case', () => {
    expect(currencyCodes('EUR')).toHaveLength(12);
    expect(currencyCodes('ISK').at(-1)).toBe('ISK');
    expect(swatchesFor('#e9b949').at(-1)).toBe('#E9B949');
    expect(swatchesFor('#5b8def')).toHaveLength(7);
  });
});

describe('creation forms', () => {
  it('showing one form closes the other; a project form that gives way counts as cancelled', () => {
    const forms = new KundenForms();
    let cancelled = 0;
    forms.showNewProject({ clientId: 'c', oncancel: () => (cancelled += 1) });
    expect(forms.project?.clientId).toBe('c');
    forms.showNewClient({ firstRun: true });
    expect(forms.project).toBeNull();
    expect(forms.client?.firstRun).toBe(true);
    expect(cancelled).toBe(1);
    forms.showNewProject();
    expect(forms.client).toBeNull();
  });

  it("the project form's Add client step brings the project form back with the new client, or as it was", async () => {
    const forms = new KundenForms();
    const log: string[] = [];
    const request = {
      name: 'Website',
      ondone: (projectId: string, clientId: string) => log.push(`done ${projectId} ${clientId}`),
      oncancel: () => log.push('cancel'),
    };

    // The client form takes the project form's place without cancelling it.
    const step = async (): Promise<NonNullable<typeof forms.client>> => {
      forms.showNewProject(request);
      const asked = forms.addClientFirst();
      expect(forms.project).toBeNull();
      expect(forms.projectPending).toBe(true);
      await asked;
      return forms.client!;
    };
    const opened = forms.opened;
    const created = await step();
    expect(created.firstRun).toBeUndefined();
    expect(log).toEqual([]);

    // Created: the same request comes back with the new client chosen, in a fresh opening.
    forms.closeClient();
    created.ondone?.('c-new');
    expect(forms.project).toMatchObject({ name: 'Website', clientId: 'c-new' });
    expect(forms.client).toBeNull();
    expect(forms.projectPending).toBe(true);
    expect(forms.opened).toBeGreaterThan(opened);
    forms.project?.ondone?.('p-new', 'c-new');
    expect(log).toEqual(['done p-new c-new']);

    // Cancelled: the project form comes back as it was; nobody is told of a cancel yet.
    const cancelled = await step();
    forms.closeClient();
    cancelled.oncancel?.();
    expect(forms.project).toBe(request);
    expect(log).toEqual(['done p-new c-new']);

    // Another form taking over cancels the parked project form once; a late answer of the
    // replaced client form changes nothing.
    const replaced = await step();
    forms.showNewClient({ firstRun: true });
    expect(log).toEqual(['done p-new c-new', 'cancel']);
    replaced.ondone?.('c-late');
    expect(forms.project).toBeNull();
    expect(forms.projectPending).toBe(false);
    expect(forms.client?.firstRun).toBe(true);
    const parkedThenProject = await step();
    forms.showNewProject({ clientId: 'other' });
    expect(log).toEqual(['done p-new c-new', 'cancel', 'cancel']);
    parkedThenProject.oncancel?.();
    expect(forms.project?.clientId).toBe('other');
  });
});
