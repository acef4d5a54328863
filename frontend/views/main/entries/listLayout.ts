// The entries list's windowing: day headings and rows of fixed heights, their offsets, and the
// slice of items inside the scrolled view.
import type { DayGroup, Row } from './entriesModel';

export const DAY_HEIGHT = 40;
export const ROW_HEIGHT = 48;
export const OVERSCAN = 8;

export type ListItem = { kind: 'day'; key: string; group: DayGroup } | { kind: 'row'; key: string; row: Row };

export interface Layout {
  items: ListItem[];
  offsets: number[];
  total: number;
  /** The rows in list order (for the keyboard and the selection) and their item indexes. */
  rowKeys: string[];
  rowIndex: Map<string, number>;
}

export function layoutOf(groups: readonly DayGroup[]): Layout {
  const items: ListItem[] = [];
  const offsets: number[] = [];
  const rowKeys: string[] = [];
  const rowIndex = new Map<string, number>();
  let y = 0;
  for (const group of groups) {
    items.push({ kind: 'day', key: `d:${group.key}`, group });
    offsets.push(y);
    y += DAY_HEIGHT;
    for (const row of group.rows) {
      rowIndex.set(row.id, items.length);
      rowKeys.push(row.id);
      items.push({ kind: 'row', key: row.id, row });
      offsets.push(y);
      y += ROW_HEIGHT;
    }
  }
  return { items, offsets, total: y, rowKeys, rowIndex };
}

/** The first item whose bottom lies below `y`. */
function firstBelow(offsets: readonly number[], items: readonly ListItem[], y: number): number {
  let lo = 0;
  let hi = items.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    const bottom = offsets[mid]! + (items[mid]!.kind === 'day' ? DAY_HEIGHT : ROW_HEIGHT);
    if (bottom <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function visibleRange(layout: Layout, scrollTop: number, height: number): { from: number; to: number } {
  if (layout.items.length === 0) return { from: 0, to: 0 };
  const from = Math.max(0, firstBelow(layout.offsets, layout.items, scrollTop) - OVERSCAN);
  const to = Math.min(layout.items.length, firstBelow(layout.offsets, layout.items, scrollTop + height) + 1 + OVERSCAN);
  return { from, to };
}

/** The scroll position that brings an item into view, or null when it already is. */
export function scrollToShow(layout: Layout, index: number, scrollTop: number, height: number): number | null {
  const top = layout.offsets[index];
  if (top === undefined) return null;
  const bottom = top + (layout.items[index]!.kind === 'day' ? DAY_HEIGHT : ROW_HEIGHT);
  if (top < scrollTop) return top;
  if (bottom > scrollTop + height) return bottom - height;
  return null;
}
