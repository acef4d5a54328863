import { beforeEach, describe, expect, it, vi } from 'vitest';
import { flushSync } from 'svelte';
import { setLanguage } from '../i18n/locale.svelte';
import { buildGroups, readRecent, rememberRecent, RECENT_KEY, type GroupInput } from './paletteGroups';
import { defaultRank, itemScore, meaningfulWordCount, normalise, parseQuery, wordScore, type PaletteItem, type PaletteSource } from './paletteModel';
import { availabilityLine, withOption, type IntentProposal } from './intent';
import { PaletteState, REMOTE_WAIT_MS, REQUEST_ROW_ID, type PaletteDeps } from './paletteState.svelte';

const item = (id: string, title: string, extra: Partial<PaletteItem> = {}): PaletteItem => ({ id, title, glyph: '•', run: () => undefined, ...extra });

describe('palette matching', () => {
  it.each([
    ['Müller & Söhne', 'mueller & soehne'],
    ['  Straße   Café ', 'strasse cafe'],
    ['ÄÖÜ Crème', 'aeoeue creme'],
    ['a\t\nb', 'a b'],
  ])('normalises %j to %j', (raw, want) => expect(normalise(raw)).toBe(want));

  it.each([
    ['website relaunch', 'web', 3],
    ['the-website', 'website', 3],
    ['relaunch', 'aun', 1],
    ['relaunch', 'au', 0],
    ['nr 1234,56', '34,5', 1],
    ['budget', 'budgets', 2],
    ['meeting', 'meetingen', 2],
    ['abc', 'abcs', 2],
    ['ab', 'abs', 0],
    ['xbudget', 'budgets', 0],
  ])('scores %j for %j as %i', (text, word, want) => expect(wordScore(text, word)).toBe(want));

  it('needs every word, weighs title, keywords and meta, and rewards a leading or whole title', () => {
    const row = { title: 'Website', meta: 'Acme', keywords: ['relaunch'] };
    expect(itemScore(row, 'website')).toBe(9 + 2 + 4);
    expect(itemScore(row, 'web acme')).toBe(9 + 3 + 2);
    expect(itemScore(row, 'relaunch')).toBe(6);
    expect(itemScore(row, 'web nothing')).toBe(0);
    expect(itemScore(row, '')).toBe(0);
  });

  it('ranks by score and keeps source order among equals', () => {
    const items = [item('a', 'Budget meeting'), item('b', 'Budget'), item('c', 'Other', { meta: 'budget' }), item('d', 'Budget meeting')];
    expect(defaultRank(items, 'budget').map((s) => s.item.id)).toEqual(['b', 'a', 'd', 'c']);
  });

  it.each([
    ['  >stop ', { text: 'stop', commandsOnly: true }],
    ['> ', { text: '', commandsOnly: true }],
    ['  a > b', { text: 'a > b', commandsOnly: false }],
  ])('reads the query %j', (raw, want) => expect(parseQuery(raw)).toEqual(want));

  it('counts only words with a letter or digit', () => {
    expect(meaningfulWordCount('add two hours')).toBe(3);
    expect(meaningfulWordCount('add - hours')).toBe(2);
  });
});

describe('palette grouping', () => {
  const own = (id: string, kind: PaletteSource['kind'], extra: Partial<PaletteSource> = {}): PaletteSource => ({ id, label: id, kind, load: async () => [], ...extra });
  const input = (over: Partial<GroupInput>): GroupInput => ({ sources: [], items: new Map(), remote: new Map(), text: '', commandsOnly: false, recent: [], recentLabel: 'Recent', ...over });

  it('an empty query shows recent ids that still exist, then commands, own before other apps', () => {
    const sources = [own('other', 'command', { app: 'pelu' }), own('cmd', 'command'), own('projects', 'content')];
    const items = new Map([
      ['other', [item('o1', 'A'), item('o2', 'B'), item('o3', 'C'), item('o4', 'D')]],
      ['cmd', [item('c1', 'Stop')]],
      ['projects', [item('p1', 'Website')]],
    ]);
    const groups = buildGroups(input({ sources, items, recent: ['gone', 'p1', 'o1'] }));
    expect(groups.map((g) => [g.id, g.items.map((i) => i.id)])).toEqual([
      ['recent', ['p1']],
      ['cmd', ['c1']],
      ['other', ['o1', 'o2', 'o3']],
    ]);
  });

  it('commands only leaves other kinds and the recent group out', () => {
    const sources = [own('cmd', 'command', { limit: 1 }), own('projects', 'content')];
    const items = new Map([['cmd', [item('c1', 'Stop a'), item('c2', 'Stop b')]], ['projects', [item('p1', 'Stop project')]]]);
    expect(buildGroups(input({ sources, items, commandsOnly: true, recent: ['p1'] })).map((g) => g.items.length)).toEqual([2]);
    expect(buildGroups(input({ sources, items, text: 'stop', commandsOnly: true })).map((g) => g.id)).toEqual(['cmd']);
  });

  it('orders own sources by best score plus boost before other apps, and shows an item once', () => {
    const sources = [own('a', 'content'), own('b', 'content', { boost: 100 }), own('x', 'content', { app: 'pelu' })];
    const shared = item('s', 'Budget');
    const items = new Map([['a', [shared, item('a2', 'Budget plan')]], ['b', [item('b1', 'Budget note', { meta: 'x' }), shared]], ['x', [item('x1', 'Budget')]]]);
    const groups = buildGroups(input({ sources, items, text: 'budget' }));
    expect(groups.map((g) => [g.id, g.items.map((i) => i.id)])).toEqual([['b', ['s', 'b1']], ['a', ['a2']], ['x', ['x1']]]);
  });

  it('adds remote results for the current text only, appending those the ranking left out', () => {
    const sources = [own('x', 'content', { app: 'pelu' })];
    const remote = new Map([['x', { text: 'budg', items: [item('r1', 'Quarterly review')] }]]);
    expect(buildGroups(input({ sources, remote, text: 'budg' }))[0]?.items.map((i) => i.id)).toEqual(['r1']);
    expect(buildGroups(input({ sources, remote, text: 'budge' }))).toEqual([]);
  });
});

describe('palette recent list', () => {
  it.each([
    ['["a",1,"b"]', ['a', 'b']],
    ['{"a":1}', []],
    ['not json', []],
    [null, []],
  ])('reads %j as %j', (stored, want) => expect(readRecent({ getItem: () => stored })).toEqual(want));

  it('puts the run id first, once, and keeps eight', () => {
    expect(rememberRecent(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], 'c')).toEqual(['c', 'a', 'b', 'd', 'e', 'f', 'g', 'h']);
    expect(rememberRecent(['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'], 'z')).toHaveLength(8);
  });
});

describe('intent helpers', () => {
  beforeEach(() => setLanguage('en'));

  it.each([
    [{ state: 'ready' }, 'Your AI model suggests a command · local', true],
    [{ state: 'cloud', host: 'api.example.com' }, 'The sentence goes to api.example.com', true],
    [{ state: 'needsModel' }, 'Needs an AI model · Settings › AI sessions', false],
    [{ state: 'needsModel', reason: 'Tool missing', settings: 'There' }, 'Tool missing · There', false],
  ] as const)('availability %j reads %j', (a, text, usable) => expect(availabilityLine(a, 'Settings › AI sessions')).toEqual({ text, usable }));

  it('a chosen option sets the parameter, shows its label and is no longer assumed', () => {
    const p: IntentProposal = {
      id: 'p', actionId: 'tavo.addTimeEntry', app: 'tavo', title: 'Add', adjustInApp: true, params: { projectId: 'a' },
      facts: [{ id: 'projectId', label: 'Project', value: 'Alpha', assumed: true, choice: { options: [{ value: 'a', label: 'Alpha' }, { value: 'b', label: 'Beta' }], value: 'a' } }],
    };
    const next = withOption(p, 'projectId', 'b');
    expect(next.params).toEqual({ projectId: 'b' });
    expect(next.facts[0]).toMatchObject({ value: 'Beta', assumed: false, choice: { value: 'b' } });
    expect(withOption(p, 'projectId', 'zz')).toBe(p);
  });
});

describe('palette state', () => {
  const proposal = (id: string, app = 'tavo'): IntentProposal => ({ id, actionId: `${app}.x`, app, title: id, params: {}, facts: [], adjustInApp: false });

  function setup(over: Partial<PaletteDeps> = {}, sources: PaletteSource[] = []) {
    const waits: (() => void)[] = [];
    const store = new Map<string, string>();
    const ran: string[] = [];
    const deps: PaletteDeps = {
      sources: () => sources,
      storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) },
      fallback: (text) => [item('fallback:new', `Create ${text}`, { run: () => ran.push('fallback') })],
      availability: async () => ({ state: 'ready' }),
      resolve: async () => [],
      runProposal: (p) => ran.push(`proposal:${p.id}`),
      canAdjust: () => false,
      adjust: () => undefined,
      appName: (a) => a,
      modelSettings: () => 'Settings',
      later: (fn) => {
        waits.push(fn);
        return () => waits.splice(waits.indexOf(fn), 1);
      },
      ...over,
    };
    const state = new PaletteState(deps);
    return { state, waits, store, ran };
  }
  const settle = async () => {
    for (let i = 0; i < 5; i++) await Promise.resolve();
    flushSync();
  };

  it('names a failed source and still shows the others', async () => {
    const sources: PaletteSource[] = [
      { id: 'ok', label: 'Fine', kind: 'command', load: async () => [item('a', 'Alpha')] },
      { id: 'bad', label: 'Broken', kind: 'content', load: async () => Promise.reject(new Error('x')) },
    ];
    const { state } = setup({}, sources);
    state.open();
    await settle();
    expect(state.loading).toBe(0);
    expect(state.failed).toEqual(['Broken']);
    expect(state.rows.map((r) => r.id)).toEqual(['a']);
  });

  it('asks remote sources 120 ms after the last keystroke and drops answers to an older text', async () => {
    const answers: ((items: PaletteItem[]) => void)[] = [];
    const asked: string[] = [];
    const query = vi.fn((text: string) => {
      asked.push(text);
      return new Promise<PaletteItem[]>((resolve) => answers.push(resolve));
    });
    const { state, waits } = setup({}, [{ id: 'x', label: 'X', kind: 'content', app: 'pelu', load: async () => [], query }]);
    state.open();
    await settle();
    state.setQuery('bu');
    state.setQuery('bud');
    expect(waits).toHaveLength(1);
    expect(REMOTE_WAIT_MS).toBe(120);
    waits.shift()?.();
    state.setQuery('budg');
    waits.shift()?.();
    expect(asked).toEqual(['bud', 'budg']);
    answers[0]?.([item('old', 'Old answer')]);
    answers[1]?.([item('new', 'Quarterly budget')]);
    await settle();
    expect(state.rows.map((r) => r.id)).toEqual(['new']);
    state.setQuery('>budg');
    expect(waits).toHaveLength(0);
  });

  it('keeps the selection on the same item when a reload changes the rows', async () => {
    let again!: (items: PaletteItem[]) => void;
    const sources: PaletteSource[] = [{
      id: 'c', label: 'C', kind: 'command', load: async () => [item('a', 'A'), item('b', 'B')],
      reload: () => new Promise((resolve) => (again = resolve)),
    }];
    const { state } = setup({}, sources);
    state.open();
    await settle();
    state.move(1);
    expect(state.selectedItem?.id).toBe('b');
    again([item('z', 'Z'), item('a', 'A'), item('b', 'B')]);
    await settle();
    expect(state.selectedItem?.id).toBe('b');
    state.move(1);
    expect(state.selectedItem?.id).toBe('z');
  });

  it('shows the request row for three words, not two, and the fallback when nothing matches', async () => {
    const { state, ran, store } = setup();
    state.open();
    await settle();
    state.setQuery('add two');
    expect(state.groups.map((g) => g.id)).toEqual(['fallback']);
    state.setQuery('add two hours');
    expect(state.groups.map((g) => g.id)).toEqual(['intent', 'fallback']);
    state.move(1);
    state.enter();
    expect(ran).toEqual(['fallback']);
    expect(state.isOpen).toBe(false);
    expect(store.has(RECENT_KEY)).toBe(false);
  });

  it('remembers a run item first and reads it back as recent on the next opening', async () => {
    const sources: PaletteSource[] = [{ id: 'c', label: 'C', kind: 'command', load: async () => [item('a', 'A'), item('b', 'B')] }];
    const { state, store } = setup({}, sources);
    state.open();
    await settle();
    state.move(1);
    state.enter();
    expect(JSON.parse(store.get(RECENT_KEY) ?? '[]')).toEqual(['b']);
    state.open();
    await settle();
    expect(state.groups[0]).toMatchObject({ id: 'recent', items: [{ id: 'b' }] });
  });

  it('goes from proposals to a proposal and back with Escape, and runs it with Enter', async () => {
    const { state, ran } = setup({ resolve: async () => [proposal('one'), proposal('two'), proposal('three'), proposal('four')] });
    state.open();
    await settle();
    state.setQuery('add two hours');
    state.run(state.rows.find((r) => r.id === REQUEST_ROW_ID) ?? null);
    expect(state.intent.kind).toBe('loading');
    await settle();
    expect(state.intent.kind).toBe('choose');
    expect(state.rows).toHaveLength(3);
    state.move(1);
    state.enter();
    expect(state.intent).toMatchObject({ kind: 'confirm', proposal: { id: 'two' } });
    state.back();
    expect(state.intent.kind).toBe('choose');
    expect(state.selectedItem?.title).toBe('two');
    expect(state.isOpen).toBe(true);
    state.enter();
    state.enter();
    expect(ran).toEqual(['proposal:two']);
    expect(state.isOpen).toBe(false);
  });

  it('discards an answer that comes after Escape, and shows the notices', async () => {
    let answer!: (p: IntentProposal[]) => void;
    let fail = false;
    const { state } = setup({ resolve: () => (fail ? Promise.reject(new Error('x')) : new Promise((resolve) => (answer = resolve))) });
    state.open();
    await settle();
    state.setQuery('add two hours');
    state.requestProposal();
    state.back();
    expect(state.intent).toEqual({ kind: 'list' });
    expect(state.selectedItem?.id).toBe(REQUEST_ROW_ID);
    answer([proposal('late')]);
    await settle();
    expect(state.intent).toEqual({ kind: 'list' });
    state.requestProposal();
    answer([]);
    await settle();
    expect(state.intent).toEqual({ kind: 'list', notice: 'none' });
    expect(state.requestGroup).toBeNull();
    fail = true;
    state.requestProposal();
    await settle();
    expect(state.intent).toEqual({ kind: 'list', notice: 'failed' });
  });

  it('shows no request row without an availability answer', async () => {
    const { state } = setup({ availability: () => Promise.reject(new Error('no')) });
    state.open();
    await settle();
    state.setQuery('add two hours');
    expect(state.groups.map((g) => g.id)).toEqual(['fallback']);
  });
});
