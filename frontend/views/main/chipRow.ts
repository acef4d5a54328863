// The chip toolbar's fitting: how many chips stay in the row and what the overflow button says.

export const MORE_BUTTON_WIDTH = 76;
export const CHIP_GAP = 6;

/** The number of chips that stay in a row of `available` pixels; at least one stays. */
export function fittingChips(widths: readonly number[], available: number): number {
  const all = widths.reduce((s, w) => s + w, 0) + CHIP_GAP * Math.max(0, widths.length - 1);
  if (all <= available) return widths.length;
  let used = MORE_BUTTON_WIDTH;
  let count = 0;
  for (const w of widths) {
    if (used + w + CHIP_GAP > available) break;
    used += w + CHIP_GAP;
    count += 1;
  }
  return Math.max(1, Math.min(count, widths.length));
}

export interface ChipItem {
  id: string;
  label: string;
  count: number;
}

/** "+N", or the current chip's label and count when it is among the hidden ones. */
export function moreLabel(hidden: readonly ChipItem[], current: string): string {
  const chosen = hidden.find((c) => c.id === current);
  return chosen ? `${chosen.label} ${chosen.count}` : `+${hidden.length}`;
}
