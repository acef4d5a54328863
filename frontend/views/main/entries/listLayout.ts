// The entries list's windowing: day headings and rows of fixed heights, their offsets, and the
// slice of items inside the scrolled view. Built for thousands of rows: items are the groups and
// rows themselves, offsets a typed array.
import type { DayGroup, Row } from './entriesModel';

export const DAY_HEIGHT = 40;
export const ROW_HEIGHT = 48;
export const OVERSCAN = 8;

export type ListItem = DayGroup | Row;

export const isDay = (item: ListItem): item is DayGroup => 'rows' in item;
export const itemKey = (item: ListItem): string => (isDay(item) ? `d:${item.key}` : item.id);
const heightOf = (item: ListItem) => (isDay(item) ? DAY_HEIGHT : ROW_HEIGHT);

export interface Layout {
  items: ListItem[];
  offsets: Float64Array;
  total: number;
  /** The rows in list order (for the keyboard and the selection). */
  rowKeys: string[];
  /** The item index of a row. */
  indexOf(key: string): number | undefined;
}

export function layoutOf(groups: readonly DayGroup[]): Layout {
  let count = 0;
  for (const g of groups) count += 1 + g.rows.length;
  const items: ListItem[] = new Array(count);
  const offsets = new Float64Array(count);
  const rowKeys: string[] = [];
  let y = 0;
  let i = 0;
  for (const group of groups) {
    items[i] = group;
    offsets[i++] = y;
    y += DAY_HEIGHT;
    for (const row of group.rows) {
      rowKeys.push(row.id);
      items[i] = row;
      offsets[i++] = y;
      y += ROW_HEIGHT;
    }
  }
  let index: Map<string, number> | null = null;
  return {
    items,
    offsets,
    total: y,
    rowKeys,
    indexOf(key) {
      if (!index) {
        index = new Map();
        items.forEach((item, at) => {
          if (!isDay(item)) index!.set(item.id, at);
        });
      }
      return index.get(key);
    },
  };
}

/** The first item whose bottom lies below `y`. */
function firstBelow(layout: Layout, y: number): number {
  let lo = 0;
  let hi = layout.items.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (layout.offsets[mid]! + heightOf(layout.items[mid]!) <= y) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

export function visibleRange(layout: Layout, scrollTop: number, height: number): { from: number; to: number } {
  if (layout.items.length === 0) return { from: 0, to: 0 };
  const from = Math.max(0, firstBelow(layout, scrollTop) - OVERSCAN);
  const to = Math.min(layout.items.length, firstBelow(layout, scrollTop + height) + 1 + OVERSCAN);
  return { from, to };
}

/** The scroll position that brings an item into view, or null when it already is. */
export function scrollToShow(layout: Layout, index: number, scrollTop: number, height: number): number | null {
  const item = layout.items[index];
  if (!item) return null;
  const top = layout.offsets[index]!;
  const bottom = top + heightOf(item);
  if (top < scrollTop) return top;
  if (bottom > scrollTop + height) return bottom - height;
  return null;
}
