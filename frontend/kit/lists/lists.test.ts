import { describe, expect, it } from 'vitest';
import {
  ariaSort,
  escapeClears,
  fitColumns,
  headerCheck,
  keepFocus,
  neededWidth,
  nextSort,
  rowClickKind,
  selectRange,
  sortArrow,
  tableKey,
  toggleAll,
  toggleRow,
  treeStep,
  EMPTY_SELECTION,
  type Selection,
  type TableColumn,
  type TableKeyEvent,
} from './tableModel';
import { matchesAmount, matchesTerms, parseFilterQuery } from './filterQuery';
import { normaliseSearch, searchSettings, tokenScore, type SettingsIndexEntry } from './settingsSearch';
import { countBadgeText, pagerState, textBadge } from './badges';

const sel = (keys: string[], anchor: string | null = null): Selection => ({ keys: new Set(keys), anchor });
const keysOf = (s: Selection) => [...s.keys].sort();

describe('table columns', () => {
  const columns: TableColumn[] = [
    { id: 'date', label: 'Date', width: 100 },
    { id: 'project', label: 'Project', width: 'fill' },
    { id: 'note', label: 'Note', width: 200, optional: true },
    { id: 'amount', label: 'Amount', width: 90, align: 'end' },
    { id: 'tags', label: 'Tags', width: 120, optional: true },
  ];

  it('counts fill as 160, 12 per gap, 32 inner margin and 40 for selection', () => {
    expect(neededWidth(columns, false)).toBe(100 + 160 + 200 + 90 + 120 + 4 * 12 + 32);
    expect(neededWidth(columns, true)).toBe(neededWidth(columns, false) + 40);
  });

  const fitCases: { width: number; want: string[] }[] = [
    { width: 2000, want: ['date', 'project', 'note', 'amount', 'tags'] },
    { width: 700, want: ['date', 'project', 'note', 'amount'] },
    { width: 600, want: ['date', 'project', 'amount'] },
    { width: 100, want: ['date', 'project', 'amount'] },
  ];
  for (const c of fitCases) {
    it(`at ${c.width} px shows ${c.want.join(', ')}`, () => expect(fitColumns(columns, c.width, false).map((x) => x.id)).toEqual(c.want));
  }
});

describe('table sorting', () => {
  it('a new column sorts ascending, the sort column reverses', () => {
    const a = nextSort(null, 'date');
    expect(a).toEqual({ column: 'date', dir: 'ascending' });
    const b = nextSort(a, 'date');
    expect(b).toEqual({ column: 'date', dir: 'descending' });
    expect(nextSort(b, 'date')).toEqual({ column: 'date', dir: 'ascending' });
    expect(nextSort(b, 'amount')).toEqual({ column: 'amount', dir: 'ascending' });
  });

  it('shows ↕ ↑ ↓ and the state for assistive technology', () => {
    const s = { column: 'date', dir: 'descending' as const };
    expect([sortArrow(null, 'date'), sortArrow(s, 'amount'), sortArrow(s, 'date'), sortArrow({ column: 'date', dir: 'ascending' }, 'date')]).toEqual(['↕', '↕', '↓', '↑']);
    expect([ariaSort(s, 'date'), ariaSort(s, 'x')]).toEqual(['descending', 'none']);
  });
});

describe('table selection', () => {
  const rows = ['a', 'b', 'c', 'd', 'e'];

  it('the header checkbox is checked, mixed or disabled', () => {
    expect(headerCheck(rows, sel(rows))).toEqual({ checked: true, mixed: false, disabled: false });
    expect(headerCheck(rows, sel(['b']))).toEqual({ checked: false, mixed: true, disabled: false });
    expect(headerCheck([], EMPTY_SELECTION)).toEqual({ checked: false, mixed: false, disabled: true });
  });

  it('the header checkbox selects all, or clears when all were selected', () => {
    expect(keysOf(toggleAll(rows, sel(['b'])))).toEqual(rows);
    expect(toggleAll(rows, sel(rows, 'a'))).toEqual(EMPTY_SELECTION);
  });

  it('a row checkbox toggles the row and sets the anchor', () => {
    const s = toggleRow(EMPTY_SELECTION, 'c');
    expect(s).toEqual(sel(['c'], 'c'));
    expect(toggleRow(s, 'c')).toEqual(EMPTY_SELECTION);
  });

  it('shift-click adds the range from the anchor; without an anchor it toggles', () => {
    expect(keysOf(selectRange(rows, sel(['a', 'e'], 'b'), 'd'))).toEqual(['a', 'b', 'c', 'd', 'e']);
    expect(keysOf(selectRange(rows, sel([], 'd'), 'b'))).toEqual(['b', 'c', 'd']);
    expect(selectRange(rows, EMPTY_SELECTION, 'c')).toEqual(sel(['c'], 'c'));
  });

  const clickCases = [
    { ev: { shiftKey: true, ctrlKey: false, metaKey: false }, mac: false, want: 'range' },
    { ev: { shiftKey: false, ctrlKey: true, metaKey: false }, mac: false, want: 'toggle' },
    { ev: { shiftKey: false, ctrlKey: true, metaKey: false }, mac: true, want: 'open' },
    { ev: { shiftKey: false, ctrlKey: false, metaKey: true }, mac: true, want: 'toggle' },
    { ev: { shiftKey: false, ctrlKey: false, metaKey: false }, mac: false, want: 'open' },
  ];
  clickCases.forEach((c, i) => it(`row click ${i + 1} is ${c.want}`, () => expect(rowClickKind(c.ev, c.mac)).toBe(c.want)));
});

describe('table keyboard', () => {
  const rows = ['a', 'b', 'c'];
  const ev = (key: string, mods: Partial<TableKeyEvent> = {}): TableKeyEvent => ({ key, shiftKey: false, ctrlKey: false, metaKey: false, altKey: false, ...mods });

  const cases: { name: string; focus: string | null; sel: Selection; ev: TableKeyEvent; focusAfter?: string | null; keys?: string[]; anchor?: string | null; taken: boolean }[] = [
    { name: 'first Down focuses the first row', focus: null, sel: EMPTY_SELECTION, ev: ev('ArrowDown'), focusAfter: 'a', keys: [], taken: true },
    { name: 'first Up focuses the last row', focus: null, sel: EMPTY_SELECTION, ev: ev('k'), focusAfter: 'c', keys: [], taken: true },
    { name: 'j moves down', focus: 'a', sel: EMPTY_SELECTION, ev: ev('j'), focusAfter: 'b', taken: true },
    { name: 'Down at the end stays', focus: 'c', sel: EMPTY_SELECTION, ev: ev('ArrowDown'), focusAfter: 'c', taken: true },
    { name: 'Shift+Down from the last row keeps it focused and selected', focus: 'c', sel: EMPTY_SELECTION, ev: ev('ArrowDown', { shiftKey: true }), focusAfter: 'c', keys: ['c'], anchor: 'c', taken: true },
    { name: 'Shift+Down extends from the focus row without an anchor', focus: 'a', sel: EMPTY_SELECTION, ev: ev('ArrowDown', { shiftKey: true }), focusAfter: 'b', keys: ['a', 'b'], anchor: 'a', taken: true },
    { name: 'Shift+Up extends from the anchor', focus: 'c', sel: sel(['c'], 'c'), ev: ev('ArrowUp', { shiftKey: true }), focusAfter: 'b', keys: ['b', 'c'], anchor: 'c', taken: true },
    { name: 'Ctrl+A selects all', focus: null, sel: EMPTY_SELECTION, ev: ev('a', { ctrlKey: true }), keys: ['a', 'b', 'c'], taken: true },
    { name: 'x toggles the focus row', focus: 'b', sel: EMPTY_SELECTION, ev: ev('x'), keys: ['b'], anchor: 'b', taken: true },
    { name: 'x without a focus row is not taken', focus: null, sel: EMPTY_SELECTION, ev: ev('x'), taken: false },
    { name: 'Home without a focus row is not taken', focus: null, sel: EMPTY_SELECTION, ev: ev('Home'), taken: false },
    { name: 'End moves to the last row', focus: 'a', sel: EMPTY_SELECTION, ev: ev('End'), focusAfter: 'c', taken: true },
    { name: 'Alt is never taken', focus: 'a', sel: EMPTY_SELECTION, ev: ev('ArrowDown', { altKey: true }), taken: false },
    { name: 'Ctrl+J is not taken', focus: 'a', sel: EMPTY_SELECTION, ev: ev('j', { ctrlKey: true }), taken: false },
  ];
  for (const c of cases) {
    it(c.name, () => {
      const out = tableKey(rows, { focus: c.focus, sel: c.sel }, c.ev, false);
      expect(out !== null).toBe(c.taken);
      if (!out) return;
      if (c.focusAfter !== undefined) expect(out.focus).toBe(c.focusAfter);
      if (c.keys) expect(keysOf(out.sel)).toEqual(c.keys);
      if (c.anchor !== undefined) expect(out.sel.anchor).toBe(c.anchor);
    });
  }

  it('Cmd+A selects all on the Mac, Ctrl+A does not', () => {
    expect(tableKey(rows, { focus: null, sel: EMPTY_SELECTION }, ev('a', { metaKey: true }), true)).not.toBeNull();
    expect(tableKey(rows, { focus: null, sel: EMPTY_SELECTION }, ev('a', { ctrlKey: true }), true)).toBeNull();
  });

  it('Escape with an empty selection lets the key reach the page', () => {
    expect(escapeClears(EMPTY_SELECTION, false, false)).toBe(false);
    expect(escapeClears(sel(['a']), false, false)).toBe(true);
    expect(escapeClears(sel(['a']), true, false)).toBe(false);
    expect(escapeClears(sel(['a']), false, true)).toBe(false);
  });

  it('a focus row that disappears falls back to the first row', () => {
    expect(keepFocus(['a', 'c'], 'c')).toBe('c');
    expect(keepFocus(['a', 'c'], 'b')).toBe('a');
    expect(keepFocus([], 'b')).toBeNull();
  });
});

describe('table rows under rows', () => {
  const line = (over: Partial<Parameters<typeof treeStep>[0]>) => ({ key: 'c', parent: null, expandable: true, open: false, ...over });
  const cases: Array<[string, Parameters<typeof treeStep>[0], string, ReturnType<typeof treeStep>]> = [
    ['ArrowRight opens a shut row', line({}), 'ArrowRight', { kind: 'open', key: 'c' }],
    ['ArrowRight on an open row is no step', line({ open: true }), 'ArrowRight', null],
    ['ArrowLeft shuts an open row', line({ open: true }), 'ArrowLeft', { kind: 'shut', key: 'c' }],
    ['ArrowLeft on a shut top row is no step', line({}), 'ArrowLeft', null],
    ['ArrowLeft on a row under another goes to that one', line({ key: 'c/p', parent: 'c', expandable: false }), 'ArrowLeft', { kind: 'focus', key: 'c' }],
    ['a row without rows under it does not open', line({ expandable: false }), 'ArrowRight', null],
    ['other keys are no step', line({}), 'Enter', null],
  ];
  it.each(cases)('%s', (_name, l, key, step) => {
    expect(treeStep(l, key)).toEqual(step);
  });
});

describe('filter query', () => {
  it('<=1.000,5 is at most 100050 hundredths; <=abc is a plain term', () => {
    expect(parseFilterQuery('<=1.000,5')).toEqual({ terms: [], fields: {}, amounts: [{ op: '<=', minor: 100050 }] });
    expect(parseFilterQuery('<=abc')).toEqual({ terms: ['<=abc'], fields: {}, amounts: [] });
  });

  const cases: { q: string; terms: string[]; fields?: Record<string, string[]>; amounts?: { op: string; minor: number }[] }[] = [
    { q: '  Acme   Website ', terms: ['acme', 'website'] },
    { q: '<12,5', terms: [], amounts: [{ op: '<', minor: 1250 }] },
    { q: '>=100 >7,05', terms: [], amounts: [{ op: '>=', minor: 10000 }, { op: '>', minor: 705 }] },
    { q: '<1.5', terms: ['<1.5'] },
    { q: '<1,234', terms: ['<1,234'] },
    { q: 'KUNDE:Acme status:offen kunde:b', terms: [], fields: { kunde: ['acme', 'b'], status: ['offen'] } },
    { q: 'größe-x:1 ÜBER', terms: ['über'], fields: { 'größe-x': ['1'] } },
    { q: 'a1:b http://x', terms: ['a1:b'], fields: { http: ['//x'] } },
  ];
  for (const c of cases) {
    it(`parses ${JSON.stringify(c.q)}`, () => {
      const out = parseFilterQuery(c.q);
      expect(out.terms).toEqual(c.terms);
      expect(out.fields).toEqual(c.fields ?? {});
      expect(out.amounts).toEqual(c.amounts ?? []);
    });
  }

  it('every term must occur in one of the row texts', () => {
    expect(matchesTerms([], ['x'])).toBe(true);
    expect(matchesTerms(['acme', 'über'], ['ACME GmbH', 'Übersetzung'])).toBe(true);
    expect(matchesTerms(['acme', 'web'], ['ACME GmbH', null, 'Support'])).toBe(false);
  });

  it('applies amount conditions', () => {
    expect([matchesAmount(100, { op: '>=', minor: 100 }), matchesAmount(100, { op: '>', minor: 100 }), matchesAmount(99, { op: '<', minor: 100 }), matchesAmount(101, { op: '<=', minor: 100 })]).toEqual([true, false, true, false]);
  });
});

describe('settings search', () => {
  const entry = (id: string, label: string, keywords: string[] = [], description = '', paneLabel = 'General'): SettingsIndexEntry => ({ id, label, keywords, description, paneLabel, pane: 'general' });
  const index = [
    entry('about', 'Über Tavo'),
    entry('lang', 'Language', ['Sprache', 'Deutsch']),
    entry('theme', 'Appearance', ['Dark', 'Light'], 'Light or dark theme'),
    entry('backup', 'Backup now', ['Sichern']),
    entry('auto', 'Automatic backups', ['Backup', 'Folder']),
  ];

  it('ueber and über both find Über', () => {
    expect(searchSettings(index, 'ueber').map((h) => h.entry.id)).toEqual(['about']);
    expect(searchSettings(index, 'über').map((h) => h.entry.id)).toEqual(['about']);
  });

  it('two words find only entries that hold both', () => {
    expect(searchSettings(index, 'backup folder').map((h) => h.entry.id)).toEqual(['auto']);
  });

  it('orders by score: label start with the first-token bonus before keywords', () => {
    const hits = searchSettings(index, 'backup');
    expect(hits.map((h) => [h.entry.id, h.score])).toEqual([
      ['backup', 11],
      ['auto', 9],
    ]);
  });

  it('the description and pane label count once', () => {
    expect(searchSettings(index, 'theme').map((h) => [h.entry.id, h.score])).toEqual([['theme', 3]]);
    expect(searchSettings(index, 'general')).toHaveLength(5);
  });

  it('shows at most eight results, in index order among equals', () => {
    const many = Array.from({ length: 12 }, (_, i) => entry(`e${i}`, `Entry ${i}`));
    expect(searchSettings(many, 'entry').map((h) => h.entry.id)).toEqual(['e0', 'e1', 'e2', 'e3', 'e4', 'e5', 'e6', 'e7']);
    expect(searchSettings(many, '   ')).toEqual([]);
  });

  const normCases = [
    ['  Größe   Straße ', 'groesse strasse'],
    ['Café Crème', 'cafe creme'],
    ['ÄÖÜ', 'aeoeue'],
  ];
  for (const [from, to] of normCases) it(`normalises ${from}`, () => expect(normaliseSearch(from as string)).toBe(to));

  it('scores 3 at a word start, 1 elsewhere, 0 when absent', () => {
    expect([tokenScore('automatic backups', 'back'), tokenScore('automatic backups', 'tom'), tokenScore('x', 'y'), tokenScore('ab-cd', 'cd')]).toEqual([3, 1, 0, 3]);
  });
});

describe('badges and pager', () => {
  const counts: [number | null, string | null][] = [
    [120, '99+'],
    [100, '99+'],
    [99, '99'],
    [1, '1'],
    [0, null],
    [-3, null],
    [Number.NaN, null],
    [Number.POSITIVE_INFINITY, null],
    [null, null],
  ];
  for (const [n, want] of counts) it(`count ${n} shows ${want}`, () => expect(countBadgeText(n)).toBe(want));

  it('a text badge shows its trimmed text unless empty or 0', () => {
    expect([textBadge(' neu '), textBadge(' '), textBadge('0'), textBadge(null)]).toEqual(['neu', null, null, null]);
  });

  const pagerCases = [
    { index: 1, total: 1, want: { index: 1, total: 1, hasPrev: false, hasNext: false } },
    { index: 0, total: 0, want: { index: 0, total: 0, hasPrev: false, hasNext: false } },
    { index: 9, total: 3, want: { index: 3, total: 3, hasPrev: true, hasNext: false } },
    { index: -2, total: 3, want: { index: 1, total: 3, hasPrev: false, hasNext: true } },
    { index: 2, total: 3, want: { index: 2, total: 3, hasPrev: true, hasNext: true } },
  ];
  for (const c of pagerCases) it(`pager ${c.index} of ${c.total}`, () => expect(pagerState(c.index, c.total)).toEqual(c.want));
});
