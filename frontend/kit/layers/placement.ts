// Where a popover or a submenu sits beside its anchor. Pure geometry over rectangles.

export interface Rect {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface Size {
  width: number;
  height: number;
}

export type Side = 'top' | 'bottom';
export type Align = 'start' | 'center' | 'end';
export type Placement = `${Side}-${Align}`;

export interface Position {
  top: number;
  left: number;
  maxHeight: number;
  side: Side;
}

export const ANCHOR_GAP = 4;
export const WINDOW_MARGIN = 8;
const HEIGHT_MARGIN = 12;
const MIN_MAX_HEIGHT = 120;
const SUBMENU_GAP = 6;
const SUBMENU_RAISE = 5;

function clamp(v: number, lo: number, hi: number): number {
  return Math.max(lo, Math.min(hi, v));
}

export function parsePlacement(p: Placement): { side: Side; align: Align } {
  const [side, align] = p.split('-') as [Side, Align];
  return { side, align };
}

/** A popover beside its anchor: stays on the preferred side when it fits, else takes the other
 *  side when that fits or has more room; clamped inside the window on both axes. */
export function placePopover(anchor: Rect, content: Size, viewport: Size, placement: Placement = 'bottom-start'): Position {
  const { side: preferred, align } = parsePlacement(placement);
  const below = viewport.height - (anchor.top + anchor.height);
  const above = anchor.top;
  const maxHeight = Math.max(MIN_MAX_HEIGHT, Math.max(below - HEIGHT_MARGIN, above - HEIGHT_MARGIN));
  const height = Math.min(content.height, maxHeight);
  const need = height + ANCHOR_GAP + WINDOW_MARGIN;
  const room = (s: Side) => (s === 'bottom' ? below : above);
  const other: Side = preferred === 'bottom' ? 'top' : 'bottom';
  let side = preferred;
  if (room(preferred) < need && (room(other) >= need || room(other) > room(preferred))) side = other;

  let left: number;
  if (align === 'start') left = anchor.left;
  else if (align === 'end') left = anchor.left + anchor.width - content.width;
  else left = anchor.left + (anchor.width - content.width) / 2;
  let top = side === 'bottom' ? anchor.top + anchor.height + ANCHOR_GAP : anchor.top - ANCHOR_GAP - height;

  left = clamp(left, WINDOW_MARGIN, Math.max(WINDOW_MARGIN, viewport.width - content.width - WINDOW_MARGIN));
  top = clamp(top, WINDOW_MARGIN, Math.max(WINDOW_MARGIN, viewport.height - height - WINDOW_MARGIN));
  return { top, left, maxHeight, side };
}

/** A submenu to the right of its entry (6 px gap, 5 px higher), or to the left when it does not
 *  fit on the right and the left has more room. */
export function placeSubmenu(anchor: Rect, content: Size, viewport: Size): Position {
  const maxHeight = viewport.height - 2 * WINDOW_MARGIN;
  const height = Math.min(content.height, maxHeight);
  const rightRoom = viewport.width - (anchor.left + anchor.width) - SUBMENU_GAP;
  const leftRoom = anchor.left - SUBMENU_GAP;
  let left = anchor.left + anchor.width + SUBMENU_GAP;
  if (rightRoom < content.width + WINDOW_MARGIN && leftRoom > rightRoom) left = anchor.left - SUBMENU_GAP - content.width;
  left = clamp(left, WINDOW_MARGIN, Math.max(WINDOW_MARGIN, viewport.width - content.width - WINDOW_MARGIN));
  const top = clamp(anchor.top - SUBMENU_RAISE, WINDOW_MARGIN, Math.max(WINDOW_MARGIN, viewport.height - height - WINDOW_MARGIN));
  return { top, left, maxHeight, side: 'bottom' };
}
