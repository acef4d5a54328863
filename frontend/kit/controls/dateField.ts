// The date field's and calendar's rules over plain dates.

import { addDays, compareDates, fromIso, parseDate, toIso, type PlainDate } from '../i18n/dates';
import type { Language } from '../i18n/catalogs';

/** The date field's "today" when its owner gives none. */
export const DEFAULT_TODAY: PlainDate = { y: 2026, m: 1, d: 1 };

export interface DateBounds {
  min?: PlainDate | null;
  max?: PlainDate | null;
}

export function clampDay(date: PlainDate, bounds: DateBounds): PlainDate {
  if (bounds.min && compareDates(date, bounds.min) < 0) return bounds.min;
  if (bounds.max && compareDates(date, bounds.max) > 0) return bounds.max;
  return date;
}

export function withinBounds(date: PlainDate, bounds: DateBounds): boolean {
  return !(bounds.min && compareDates(date, bounds.min) < 0) && !(bounds.max && compareDates(date, bounds.max) > 0);
}

/** Reading typed text on Enter or blur: today's year is the default year; a valid date is
 *  clamped and returned as ISO text; null restores the display of the value. */
export function commitDateText(text: string, today: PlainDate, bounds: DateBounds, lang: Language): string | null {
  const date = parseDate(text.trim(), today.y, lang);
  return date ? toIso(clampDay(date, bounds)) : null;
}

/** Up and Down move the typed date, else the value, else today, by one day, clamped. */
export function stepDateField(
  typed: string | null,
  value: string | null,
  today: PlainDate,
  dir: 1 | -1,
  bounds: DateBounds,
  lang: Language,
): string {
  const base = (typed !== null ? parseDate(typed.trim(), today.y, lang) : null) ?? (value ? fromIso(value) : null) ?? today;
  return toIso(clampDay(addDays(base, dir), bounds));
}

export interface MonthRef {
  y: number;
  m: number;
}

function inMonth(date: PlainDate | null | undefined, month: MonthRef): date is PlainDate {
  return !!date && date.y === month.y && date.m === month.m;
}

/** The calendar's focus day: a day focused earlier in this month, else the value (or range
 *  start) in the month, else today in the month, else the 1st. */
export function calendarFocusDay(
  month: MonthRef,
  earlier: PlainDate | null,
  value: PlainDate | null,
  today: PlainDate,
): PlainDate {
  if (inMonth(earlier, month)) return earlier;
  if (inMonth(value, month)) return value;
  if (inMonth(today, month)) return today;
  return { y: month.y, m: month.m, d: 1 };
}

/** The month shown when the calendar opens: the value's, else today's. */
export function openingMonth(value: string | null | undefined, today: PlainDate): MonthRef {
  const date = value ? fromIso(value) : null;
  const base = date ?? today;
  return { y: base.y, m: base.m };
}

export function shiftMonth(month: MonthRef, n: number): MonthRef {
  const total = month.y * 12 + (month.m - 1) + n;
  return { y: Math.floor(total / 12), m: (total % 12) + 1 };
}
