// The data table's decisions: which columns fit, the sort cycle, and the selection and
// keyboard model over row keys.

export interface TableColumn {
  id: string;
  label: string;
  width: number | 'fill';
  align?: 'start' | 'end';
  sortable?: boolean;
  optional?: boolean;
}

export type SortDir = 'ascending' | 'descending';
export type SortState = { column: string; dir: SortDir } | null;

const FILL_WIDTH = 160;
const COLUMN_GAP = 12;
const INNER_MARGIN = 32;
const SELECT_COLUMN = 40;

/** The width the columns need: fixed widths, 160 px per fill column, the gaps, the margin and
 *  the selection column. */
export function neededWidth(columns: readonly TableColumn[], selectable: boolean): number {
  const widths = columns.reduce((sum, c) => sum + (c.width === 'fill' ? FILL_WIDTH : c.width), 0);
  const gaps = Math.max(0, columns.length - 1) * COLUMN_GAP;
  return widths + gaps + INNER_MARGIN + (selectable ? SELECT_COLUMN : 0);
}

/** Drops optional columns from the right end, one by one, until the table fits or none is left. */
export function fitColumns(columns: readonly TableColumn[], available: number, selectable: boolean): TableColumn[] {
  const shown = [...columns];
  while (neededWidth(shown, selectable) > available) {
    let drop = -1;
    for (let i = shown.length - 1; i >= 0; i--) {
      if (shown[i]?.optional) {
        drop = i;
        break;
      }
    }
    if (drop === -1) break;
    shown.splice(drop, 1);
  }
  return shown;
}

/** The CSS grid template of the shown columns. */
export function gridTemplate(columns: readonly TableColumn[], selectable: boolean): string {
  const parts = columns.map((c) => (c.width === 'fill' ? `minmax(${FILL_WIDTH}px, 1fr)` : `${c.width}px`));
  return (selectable ? [`${SELECT_COLUMN - COLUMN_GAP}px`, ...parts] : parts).join(' ');
}

/** A header click: ascending on a new column, the reverse on the sort column. */
export function nextSort(sort: SortState, column: string): SortState {
  if (sort && sort.column === column) return { column, dir: sort.dir === 'ascending' ? 'descending' : 'ascending' };
  return { column, dir: 'ascending' };
}

export function sortArrow(sort: SortState, column: string): string {
  if (!sort || sort.column !== column) return '↕';
  return sort.dir === 'ascending' ? '↑' : '↓';
}

export function ariaSort(sort: SortState, column: string): 'ascending' | 'descending' | 'none' {
  return sort && sort.column === column ? sort.dir : 'none';
}

export interface Selection {
  keys: ReadonlySet<string>;
  anchor: string | null;
}

export const EMPTY_SELECTION: Selection = { keys: new Set(), anchor: null };

export type HeaderCheck = { checked: boolean; mixed: boolean; disabled: boolean };

export function headerCheck(rowKeys: readonly string[], sel: Selection): HeaderCheck {
  const selected = rowKeys.filter((k) => sel.keys.has(k)).length;
  return {
    checked: rowKeys.length > 0 && selected === rowKeys.length,
    mixed: selected > 0 && selected < rowKeys.length,
    disabled: rowKeys.length === 0,
  };
}

/** The header checkbox: selects every row, or clears when all were selected. */
export function toggleAll(rowKeys: readonly string[], sel: Selection): Selection {
  if (headerCheck(rowKeys, sel).checked) return EMPTY_SELECTION;
  return { keys: new Set(rowKeys), anchor: sel.anchor };
}

/** A row's checkbox (or Control-click, or "x"): toggles the row and sets the anchor. */
export function toggleRow(sel: Selection, key: string): Selection {
  const keys = new Set(sel.keys);
  if (keys.has(key)) keys.delete(key);
  else keys.add(key);
  return { keys, anchor: keys.size === 0 ? null : key };
}

/** Shift-click: adds the range from the anchor to the row; without an anchor it toggles the row. */
export function selectRange(rowKeys: readonly string[], sel: Selection, key: string): Selection {
  const from = sel.anchor === null ? -1 : rowKeys.indexOf(sel.anchor);
  const to = rowKeys.indexOf(key);
  if (from === -1 || to === -1) return toggleRow(sel, key);
  const [lo, hi] = from <= to ? [from, to] : [to, from];
  const keys = new Set(sel.keys);
  for (const k of rowKeys.slice(lo, hi + 1)) keys.add(k);
  return { keys, anchor: sel.anchor };
}

export type RowClick = 'range' | 'toggle' | 'open';

export function rowClickKind(ev: { shiftKey: boolean; ctrlKey: boolean; metaKey: boolean }, mac: boolean): RowClick {
  if (ev.shiftKey) return 'range';
  if (mac ? ev.metaKey : ev.ctrlKey) return 'toggle';
  return 'open';
}

export interface TableKeyState {
  focus: string | null;
  sel: Selection;
}

export interface TableKeyEvent {
  key: string;
  shiftKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
}

/** The table's window keys. Returns the new state, or null when the key is not taken. */
export function tableKey(rowKeys: readonly string[], state: TableKeyState, ev: TableKeyEvent, mac: boolean): TableKeyState | null {
  if (ev.altKey) return null;
  const mod = mac ? ev.metaKey : ev.ctrlKey;
  const key = ev.key.length === 1 ? ev.key.toLowerCase() : ev.key;
  if (mod && key === 'a') {
    if (rowKeys.length === 0) return null;
    return { focus: state.focus, sel: { keys: new Set(rowKeys), anchor: state.sel.anchor } };
  }
  if (ev.metaKey || ev.ctrlKey) return null;
  const index = state.focus === null ? -1 : rowKeys.indexOf(state.focus);
  const move = (dir: 1 | -1): TableKeyState | null => {
    if (rowKeys.length === 0) return null;
    let next: number;
    if (index === -1) next = dir === 1 ? 0 : rowKeys.length - 1;
    else next = Math.max(0, Math.min(rowKeys.length - 1, index + dir));
    const focus = rowKeys[next] as string;
    if (!ev.shiftKey) return { focus, sel: state.sel };
    return { focus, sel: extend(rowKeys, state, focus) };
  };
  switch (key) {
    case 'ArrowDown':
    case 'j':
      return move(1);
    case 'ArrowUp':
    case 'k':
      return move(-1);
    case 'Home':
      return index === -1 || rowKeys.length === 0 ? null : { focus: rowKeys[0] as string, sel: state.sel };
    case 'End':
      return index === -1 || rowKeys.length === 0 ? null : { focus: rowKeys[rowKeys.length - 1] as string, sel: state.sel };
    case 'x':
      return index === -1 ? null : { focus: state.focus, sel: toggleRow(state.sel, state.focus as string) };
    default:
      return null;
  }
}

/** Shift with a movement: the selection grows from the anchor to the new focus row; without a
 *  valid anchor the old focus row becomes it (and is added first). */
function extend(rowKeys: readonly string[], state: TableKeyState, focus: string): Selection {
  let sel = state.sel;
  if (sel.anchor === null || !rowKeys.includes(sel.anchor)) {
    const start = state.focus !== null && rowKeys.includes(state.focus) ? state.focus : focus;
    const keys = new Set(sel.keys);
    keys.add(start);
    sel = { keys, anchor: start };
  }
  return selectRange(rowKeys, sel, focus);
}

/** Escape clears a non-empty selection; an empty one lets the key reach the page. */
export function escapeClears(sel: Selection, layerOpen: boolean, modalInPage: boolean): boolean {
  return sel.keys.size > 0 && !layerOpen && !modalInPage;
}

/** The focus row after the rows changed: kept while its key stays, else the first row. */
export function keepFocus(rowKeys: readonly string[], focus: string | null): string | null {
  if (focus === null) return null;
  return rowKeys.includes(focus) ? focus : (rowKeys[0] ?? null);
}

/** A row of a two-level table as the keyboard sees it. */
export interface TreeLine {
  key: string;
  /** The row it is shown under, or null for a top row. */
  parent: string | null;
  /** It has rows under it. */
  expandable: boolean;
  open: boolean;
}

export type TreeStep = { kind: 'open' | 'shut'; key: string } | { kind: 'focus'; key: string };

/** ArrowRight opens a shut row; ArrowLeft shuts an open one, or goes from a row under another
 *  to that one. Anything else is no step. */
export function treeStep(line: TreeLine, key: string): TreeStep | null {
  if (key === 'ArrowRight' && line.expandable && !line.open) return { kind: 'open', key: line.key };
  if (key !== 'ArrowLeft') return null;
  if (line.expandable && line.open) return { kind: 'shut', key: line.key };
  return line.parent === null ? null : { kind: 'focus', key: line.parent };
}
