// What the small counters show.

/** A count badge: nothing for a count that is not finite or is 0 or less, "99+" above 99. */
export function countBadgeText(count: number | null | undefined): string | null {
  if (typeof count !== 'number' || !Number.isFinite(count) || count <= 0) return null;
  if (count > 99) return '99+';
  return String(Math.floor(count));
}

/** A text badge: its trimmed text unless that is empty or "0". */
export function textBadge(text: string | null | undefined): string | null {
  const t = (text ?? '').trim();
  return t === '' || t === '0' ? null : t;
}

export interface PagerState {
  index: number;
  total: number;
  hasPrev: boolean;
  hasNext: boolean;
}

/** The pager's shown index is clamped to 1..total (0 of 0 without items). */
export function pagerState(index: number, total: number): PagerState {
  const t = Math.max(0, Math.floor(total));
  const i = t === 0 ? 0 : Math.min(t, Math.max(1, Math.floor(index)));
  return { index: i, total: t, hasPrev: i > 1, hasNext: i < t };
}

export type SaveStatus = 'saving' | 'error' | 'saved';
