import { describe, expect, it, vi } from 'vitest';
import type { Catalog, Client, Project } from '../../../bridge/types';
import { CatalogCache } from './catalogCache.svelte';
import { newProjectDialog, provideNewProjectDialog, runNewProject } from './newProject.svelte';
import { activeProjects, chosenProject, compareNames, joinedLabel, projectGroups, shownValue, singleBookableProject } from './projectOptions';

const client = (id: string, name: string, extra: Partial<Client> = {}): Client => ({ id, name, color: null, currencyCode: null, hourlyRate: 0, isActive: true, ...extra });
const project = (id: string, clientId: string, name: string, extra: Partial<Project> = {}): Project => ({ id, clientId, name, hourlyRate: 0, billableDefault: true, isActive: true, ...extra });

const texts = { suggestions: 'Suggestions', recent: 'Recent', noClient: 'No client', internal: 'Internal (not billable)' };

const catalog: Catalog = {
  clients: [
    client('c-zeta', 'Zeta', { color: 'abc' }),
    client('c-acme', 'acme'),
    client('c-arch', 'Archived', { isActive: false }),
    client('tavo-internal', 'Tavo'),
    client('c-acme2', 'Ácme', {}),
  ],
  projects: [
    project('p1', 'c-zeta', 'Website'),
    project('p2', 'c-acme', 'Support 10'),
    project('p3', 'c-acme', 'support 2'),
    project('p4', 'c-arch', 'Old'),
    project('p5', 'c-missing', 'Orphan'),
    project('p6', '', 'Loose'),
    project('p7', 'tavo-internal', 'Admin'),
    project('p8', 'c-zeta', 'Paused', { isActive: false }),
    project('p9', 'c-acme2', 'Design'),
  ],
};

const groupView = (c: Catalog, suggestions: { projectId: string; reason?: string }[] = [], recent: string[] = []) =>
  projectGroups(c, suggestions, recent, texts).map((g) => [g.label, g.options.map((o) => o.label)]);

describe('project picker groups', () => {
  it('lists clients by name, then No client, then the internal area last', () => {
    expect(groupView(catalog)).toEqual([
      ['acme', ['support 2', 'Support 10']],
      ['Ácme', ['Design']],
      ['Zeta', ['Website']],
      ['No client', ['Loose', 'Orphan']],
      ['Internal (not billable)', ['Admin']],
    ]);
  });

  it('a project of an archived client is not listed; an unknown client id lands under No client', () => {
    const ids = activeProjects(catalog);
    expect(ids.has('p4')).toBe(false);
    expect(ids.get('p5')?.client).toBeNull();
    expect(ids.has('p8')).toBe(false);
  });

  it('a recent project that is also suggested is listed only under Suggestions; at most three recent', () => {
    const groups = projectGroups(catalog, [{ projectId: 'p1', reason: 'Recently used' }, { projectId: 'p4' }], ['p1', 'p2', 'p4', 'p3', 'p6', 'p7'], texts);
    expect(groups[0]).toMatchObject({ label: 'Suggestions', options: [{ id: 'p1', label: 'Zeta · Website', meta: 'Recently used', color: '#AABBCC' }] });
    expect(groups[1]).toMatchObject({ label: 'Recent' });
    expect(groups[1]!.options.map((o) => o.id)).toEqual(['p2', 'p3', 'p6']);
    expect(groups[1]!.options.map((o) => o.label)).toEqual(['acme · Support 10', 'acme · support 2', 'Loose']);
  });

  it("a client's name is a keyword of its projects", () => {
    const zeta = projectGroups(catalog, [], [], texts).find((g) => g.label === 'Zeta');
    expect(zeta?.options[0]?.keywords).toEqual(['Zeta']);
    const loose = projectGroups(catalog, [], [], texts).find((g) => g.label === 'No client');
    expect(loose?.options[0]?.keywords).toBeUndefined();
  });

  it('no catalogue gives no groups', () => {
    expect(projectGroups(null, [{ projectId: 'p1' }], ['p1'], texts)).toEqual([]);
  });

  const nameCases: [string, string, number][] = [
    ['Acme', 'acme', 0],
    ['Acme', 'Ácme', 0],
    [' Acme ', 'Acme', 0],
    ['Name 2', 'Name 10', -1],
    ['Zeta', 'Alpha', 1],
  ];
  for (const [a, b, sign] of nameCases) it(`compares ${a} with ${b}`, () => expect(Math.sign(compareNames(a, b))).toBe(sign));
});

describe('project picker values', () => {
  it('shows client · project, or the one that is non-empty, with the client colour', () => {
    expect(shownValue(catalog, 'p1')).toEqual({ text: 'Zeta · Website', color: '#AABBCC' });
    expect(shownValue(catalog, 'p8')).toEqual({ text: 'Zeta · Paused', color: '#AABBCC' });
    expect(shownValue(catalog, 'p6')).toEqual({ text: 'Loose', color: null });
    expect(shownValue(catalog, 'nope')).toBeNull();
    expect(shownValue(catalog, '')).toBeNull();
    expect(joinedLabel('  ', 'P')).toBe('P');
    expect(joinedLabel('C', '')).toBe('C');
  });

  it('choosing a project without a client passes an empty client id', () => {
    expect(chosenProject(catalog, 'p6')).toEqual({ projectId: 'p6', clientId: '' });
    expect(chosenProject(catalog, 'p5')).toEqual({ projectId: 'p5', clientId: '' });
    expect(chosenProject(catalog, 'p1')).toEqual({ projectId: 'p1', clientId: 'c-zeta' });
    expect(chosenProject(catalog, 'p4')).toBeNull();
  });
});

describe('single bookable project', () => {
  const one: Catalog = {
    clients: [client('c1', 'One'), client('TAVO-INTERNAL', 'Tavo'), client('c2', 'Gone', { isActive: false })],
    projects: [project('a', 'c1', 'Work'), project('i', 'TAVO-INTERNAL', 'Admin'), project('g', 'c2', 'Old')],
  };

  const cases: { name: string; catalog: Catalog | null; ids: string[]; want: string | null }[] = [
    { name: 'exactly one active client project', catalog: one, ids: [], want: 'a' },
    { name: 'the internal project among the given ids', catalog: one, ids: ['x', 'i'], want: null },
    { name: 'other given ids', catalog: one, ids: ['a'], want: 'a' },
    { name: 'two bookable projects', catalog: { ...one, projects: [...one.projects, project('b', '', 'Loose')] }, ids: [], want: null },
    { name: 'none bookable', catalog: { clients: one.clients, projects: [project('i', 'tavo-internal', 'Admin')] }, ids: [], want: null },
    { name: 'no catalogue', catalog: null, ids: [], want: null },
  ];
  for (const c of cases) it(c.name, () => expect(singleBookableProject(c.catalog, c.ids)).toBe(c.want));
});

describe('catalog cache', () => {
  function deferredLoader() {
    const calls: { resolve: (c: Catalog) => void; reject: (e: unknown) => void }[] = [];
    const load = () => new Promise<Catalog>((resolve, reject) => calls.push({ resolve, reject }));
    return { calls, load };
  }
  const cat = (n: number): Catalog => ({ clients: [], projects: [project(`p${n}`, '', `P${n}`)] });
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('loads once per revision', async () => {
    const { calls, load } = deferredLoader();
    const cache = new CatalogCache(load);
    cache.ensure(1);
    cache.ensure(1);
    expect(calls).toHaveLength(1);
    calls[0]!.resolve(cat(1));
    await settle();
    cache.ensure(1);
    expect(calls).toHaveLength(1);
    expect(cache.value).toEqual(cat(1));
    expect(cache.loadedFor).toBe(1);
  });

  it('a burst of revisions during a load ends in one more load for the newest', async () => {
    const { calls, load } = deferredLoader();
    const cache = new CatalogCache(load);
    cache.ensure(1);
    cache.ensure(2);
    cache.ensure(3);
    cache.ensure(4);
    expect(calls).toHaveLength(1);
    calls[0]!.resolve(cat(1));
    await settle();
    expect(calls).toHaveLength(2);
    expect(cache.loadedFor).toBe(1);
    calls[1]!.resolve(cat(4));
    await settle();
    expect(calls).toHaveLength(2);
    expect(cache.loadedFor).toBe(4);
    expect(cache.value).toEqual(cat(4));
  });

  it('current waits for the loads a burst started and gives the newest, or null after a failure', async () => {
    const { calls, load } = deferredLoader();
    const cache = new CatalogCache(load);
    const first = cache.current(1);
    cache.ensure(2);
    calls[0]!.resolve(cat(1));
    await settle();
    calls[1]!.resolve(cat(2));
    await expect(first).resolves.toEqual(cat(2));
    await expect(cache.current(2)).resolves.toEqual(cat(2));
    expect(calls).toHaveLength(2);
    const failing = cache.current(3);
    calls[2]!.reject('store busy');
    await expect(failing).resolves.toBeNull();
  });

  it('a failure keeps the previous value, sets failed, and the next ensure loads again', async () => {
    const { calls, load } = deferredLoader();
    const cache = new CatalogCache(load);
    cache.ensure(1);
    calls[0]!.resolve(cat(1));
    await settle();
    cache.ensure(2);
    cache.ensure(3);
    calls[1]!.reject('store busy');
    await settle();
    expect(calls).toHaveLength(2);
    expect(cache.failed).toBe(true);
    expect(cache.value).toEqual(cat(1));
    cache.ensure(3);
    expect(calls).toHaveLength(3);
    calls[2]!.resolve(cat(3));
    await settle();
    expect(cache.failed).toBe(false);
    expect(cache.loadedFor).toBe(3);
  });

  it('after a failure the same revision is loaded again', async () => {
    const { calls, load } = deferredLoader();
    const cache = new CatalogCache(load);
    cache.ensure(0);
    calls[0]!.reject(new Error('x'));
    await settle();
    expect(cache.value).toBeNull();
    cache.ensure(0);
    expect(calls).toHaveLength(2);
  });
});

describe('new project action', () => {
  it('a replacing callback gets the chosen client and the dialog stays shut', async () => {
    const replacing = vi.fn();
    const dialog = vi.fn(async () => ({ projectId: 'p', clientId: 'c' }));
    const onchange = vi.fn();
    await runNewProject('c-acme', replacing, dialog, onchange);
    expect(replacing).toHaveBeenCalledWith('c-acme');
    expect(dialog).not.toHaveBeenCalled();
    expect(onchange).not.toHaveBeenCalled();
  });

  it('the dialog opens for the chosen client and a created project is passed on with its client', async () => {
    const dialog = vi.fn(async (clientId: string | null) => ({ projectId: 'new', clientId: clientId ?? '' }));
    const onchange = vi.fn();
    await runNewProject('c-zeta', undefined, dialog, onchange);
    expect(dialog).toHaveBeenCalledWith('c-zeta');
    expect(onchange).toHaveBeenCalledWith('new', 'c-zeta');
  });

  it('a cancelled dialog changes nothing', async () => {
    const onchange = vi.fn();
    await runNewProject(null, undefined, async () => null, onchange);
    expect(onchange).not.toHaveBeenCalled();
  });

  it('the page provides one dialog at a time and takes it back', () => {
    const a = async () => null;
    const b = async () => null;
    const dropA = provideNewProjectDialog(a);
    expect(newProjectDialog()).toBe(a);
    const dropB = provideNewProjectDialog(b);
    dropA();
    expect(newProjectDialog()).toBe(b);
    dropB();
    expect(newProjectDialog()).toBeNull();
  });
});
