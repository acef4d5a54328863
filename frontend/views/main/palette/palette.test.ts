import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { Catalog, RunningTimer, SuiteSearchHit } from '../../../bridge/types';
import { setLanguage } from '../../../kit/i18n/locale.svelte';
import { commandItems, searchCommands, type CommandContext } from './commandSource';
import { adjustedEntryDraft, canAdjust } from './proposals';
import { hitItem, isOpenableLink, outcomeText, suiteCommandItem, type SuiteActions } from './suiteRows';
import { CONTACT_REFRESH_WAIT_MS, SuiteFeed } from './suiteSources';
import { activeProjects } from '../../entry/picker/projectOptions';

beforeEach(() => setLanguage('en'));

const client = (id: string, name: string) => ({ id, name, color: null, currencyCode: null, hourlyRate: 0, isActive: true });
const project = (id: string, clientId: string, name: string) => ({ id, clientId, name, hourlyRate: 0, billableDefault: false, isActive: true });
const catalog: Catalog = {
  clients: [client('c1', 'Acme'), client('c2', 'Globex')],
  projects: [project('p1', 'c1', 'Website'), project('p2', 'c2', 'Website'), project('p3', 'c1', 'Backend')],
};
const timer = (entryId: string, projectName: string): RunningTimer => ({
  entryId, startedAt: '2026-12-18T08:00:00Z', description: null, projectId: null, projectName, clientId: null, clientName: null,
  clientColor: null, billable: false, isAgentSession: false, lastHeartbeat: null,
});

function context(over: Partial<CommandContext> = {}): CommandContext {
  const noop = () => undefined;
  return {
    timers: [], catalog, recentProjectIds: [], peluWaiting: 0, now: Date.parse('2026-12-18T09:05:00Z'),
    actions: { stop: noop, stopAll: noop, backfill: noop, openMeetings: noop, start: noop, switchTo: noop },
    ...over,
  };
}

describe('palette commands', () => {
  it('lists stop commands with their running time, stop-all and the recent starts without a timer', () => {
    const ctx = context({ timers: [timer('e1', 'Backend'), timer('e2', 'Intern')], recentProjectIds: ['p3', 'p1', 'gone', 'p2'] });
    const items = commandItems(ctx);
    expect(items.map((i) => i.id)).toEqual(['cmd:stop:e1', 'cmd:stop:e2', 'cmd:stop-all', 'cmd:backfill', 'cmd:start:p3:recent', 'cmd:start:p1:recent']);
    expect(items[0]).toMatchObject({ title: 'Stop timer: Backend', meta: 'Backend · running 1:05' });
    expect(searchCommands(ctx, items, 'stop').slice(0, 2).map((i) => i.id)).toEqual(['cmd:stop:e1', 'cmd:stop:e2']);
  });

  it('a name two clients share gives the disabled ambiguity row and a start for each', () => {
    const rows = searchCommands(context(), commandItems(context()), 'website');
    expect(rows.map((r) => [r.id, Boolean(r.disabled)])).toEqual([
      ['cmd:ambiguous:Website', true],
      ['cmd:start:p1', false],
      ['cmd:start:p2', false],
    ]);
    expect(rows[0]?.title).toBe('“Website” exists at 2 clients');
  });

  it('one named project gives start, switch while timers run, and backfill', () => {
    const ctx = context({ timers: [timer('e1', 'Website')] });
    expect(searchCommands(ctx, commandItems(ctx), 'backend').map((r) => r.id)).toEqual(['cmd:start:p3', 'cmd:switch:p3', 'cmd:backfill:p3']);
  });
});

describe('suite rows', () => {
  const toasts: string[] = [];
  const opened: string[] = [];
  const actions: SuiteActions = {
    openLink: async (link) => void opened.push(link),
    invoke: vi.fn(async () => ({ outcome: 'done' as const, app: 'vux' as const, line: null })),
    openAskLink: async () => undefined,
    toast: (t) => void toasts.push(t),
    errorText: (e) => String(e),
  };
  const meeting = (over: Partial<SuiteSearchHit> = {}): SuiteSearchHit => ({
    kind: 'meeting', app: 'pelu', urn: 'urn:m1', title: 'Budget <b>review</b>', deepLink: 'pelu://meeting?uuid=ab-12',
    facts: { type: 'meeting', start: '2026-12-17T10:00:00Z', durationSeconds: 5400, attendeeCount: 3 },
    ...over,
  });

  beforeEach(() => {
    toasts.length = 0;
    opened.length = 0;
  });

  it.each([
    ['pelu://meeting?uuid=ab-12', true],
    ['RANVO://invoice/7', true],
    ['tavo://entry?id=1&x=%20', true],
    ['vux://contact/1', false],
    ['https://example.com', false],
    ['pelu://meeting uuid', false],
    ['pelu://a;rm', false],
    [null, false],
  ])('a link %j is opened: %s', (link, want) => expect(isOpenableLink(link)).toBe(want));

  it('a meeting row keeps its title as text and opens its link', async () => {
    const row = hitItem(meeting(), actions);
    expect(row).toMatchObject({ id: 'suite:urn:m1', title: 'Budget <b>review</b>', value: '1:30', glyph: 'M' });
    expect(row?.meta).toContain('3 attendees');
    row?.run();
    await Promise.resolve();
    expect(opened).toEqual(['pelu://meeting?uuid=ab-12']);
  });

  it('a link of another scheme shows the view-only toast', () => {
    hitItem(meeting({ deepLink: 'javascript:alert(1)' }), actions)?.run();
    expect(toasts).toEqual(['Can only be viewed in pelu']);
    expect(opened).toEqual([]);
  });

  it('drops hits of an unknown application or a kind their application does not keep', () => {
    expect(hitItem(meeting({ app: 'ranvo' }), actions)).toBeNull();
    expect(hitItem(meeting({ app: 'core' }), actions)).toBeNull();
  });

  it('a contact knocks, chats as its secondary, and says the presence only while Vux runs', async () => {
    const contact: SuiteSearchHit = {
      kind: 'contact', app: 'vux', urn: 'urn:c', title: 'liska', deepLink: null,
      facts: { type: 'contact', status: 'busy', observedAt: null, vuxRunning: true },
      actions: [
        { actionId: 'vux.knockContact', title: 'Knock', titleDe: 'Anklopfen', titleEn: 'Knock', params: { id: 1 } },
        { actionId: 'vux.openChat', title: 'Chat', titleDe: 'Chat öffnen', titleEn: 'Open chat', params: {} },
      ],
    };
    const row = hitItem(contact, actions);
    expect(row).toMatchObject({ glyph: 'L', meta: 'busy', enterLabel: 'knock', secondary: { label: 'Open chat' } });
    await row?.run();
    expect(actions.invoke).toHaveBeenCalledWith('vux.knockContact', '{"id":1}');
    expect(toasts).toEqual(['Vux: Knocked at liska']);
    const off = hitItem({ ...contact, facts: { type: 'contact', status: 'busy', observedAt: null, vuxRunning: false }, actions: [] }, actions);
    expect(off).toMatchObject({ meta: 'Vux is not running', disabled: true });
  });

  it.each([
    [{ outcome: 'done', app: 'pelu', line: null }, 'pelu: done'],
    [{ outcome: 'failed', app: 'ranvo', line: 'No customer' }, 'ranvo: No customer'],
    [{ outcome: 'invalidParams', app: 'ranvo', line: null }, 'ranvo: refused the command'],
    [{ outcome: 'queued', app: 'pelu', line: null }, 'pelu did not answer in time. The command expires after 2 minutes.'],
    [{ outcome: 'notOffered', app: 'vux', line: null }, 'Vux no longer offers this command.'],
  ] as const)('outcome %j reads %j', (result, text) => expect(outcomeText(result)).toBe(text));

  it('a command that asks opens its application; one that waits says so', () => {
    const base = { id: 'r1', actionId: 'pelu.rec', app: 'pelu' as const, title: 'Record', client: null, paramsJson: '{}', running: false };
    expect(suiteCommandItem({ ...base, asks: true, startsInBackground: false }, actions)).toMatchObject({ meta: 'opens pelu', glyph: '+' });
    expect(suiteCommandItem({ ...base, asks: false, startsInBackground: false }, actions)).toMatchObject({ meta: 'waits until pelu runs', glyph: '▶' });
  });
});

describe('suite feed', () => {
  it('searches the empty text once per opening and reloads contacts 2,500 ms after a started refresh', async () => {
    const search = vi.fn(async () => []);
    const waited: number[] = [];
    const feed = new SuiteFeed({ search, commands: async () => [], refreshContacts: async () => true, wait: async (ms) => void waited.push(ms) });
    await Promise.all([feed.empty(), feed.empty(), feed.forText('a'), feed.forText('a')]);
    expect(search.mock.calls).toEqual([[''], ['a']]);
    await feed.contactsAgain();
    expect(waited).toEqual([CONTACT_REFRESH_WAIT_MS]);
    expect(search).toHaveBeenCalledTimes(3);
    const quiet = new SuiteFeed({ search, commands: async () => [], refreshContacts: async () => Promise.reject(new Error('x')), wait: async () => undefined });
    expect(await quiet.contactsAgain()).toEqual([]);
  });
});

describe('adjusting a proposal', () => {
  const p = (params: unknown, over = {}) => ({ id: 'p', actionId: 'tavo.addTimeEntry', app: 'tavo', title: 't', facts: [], adjustInApp: true, params, ...over });

  it('only this application proposals of the two known actions can be adjusted', () => {
    expect(canAdjust(p({}))).toBe(true);
    expect(canAdjust(p({}, { actionId: 'tavo.stopTimer' }))).toBe(false);
    expect(canAdjust(p({}, { app: 'pelu' }))).toBe(false);
    expect(canAdjust(p({}, { adjustInApp: false }))).toBe(false);
  });

  it('fills the draft from the project id ignoring case and the times that parse', () => {
    const now = Date.parse('2026-12-18T09:00:00Z');
    const projects = [...activeProjects(catalog).values()];
    const draft = adjustedEntryDraft(p({ projectId: 'P3', description: 7, start: '2026-12-17T08:00:00Z', end: 'later' }), projects, now);
    expect(draft).toMatchObject({ projectId: 'p3', clientId: 'c1', description: '', billable: false });
    expect(draft.start.toISOString()).toBe('2026-12-17T08:00:00.000Z');
    expect(draft.end.getTime()).toBe(now + 3_600_000);
    expect(adjustedEntryDraft(p(null), projects, now)).toMatchObject({ projectId: '', billable: true });
  });
});
