// Plain calendar dates and periods of the shared date controls: no time, no zone.
import { kitText, language, languageTag, type Language } from './locale.svelte';

export interface PlainDate {
  y: number;
  m: number;
  d: number;
}

export type PeriodUnit = 'year' | 'quarter' | 'month' | 'week';
export interface Period {
  unit: PeriodUnit;
  year: number;
  index: number;
}

const MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

export function isLeapYear(y: number): boolean {
  return (y % 4 === 0 && y % 100 !== 0) || y % 400 === 0;
}

export function daysInMonth(y: number, m: number): number {
  return m === 2 && isLeapYear(y) ? 29 : (MONTH_DAYS[m - 1] ?? 0);
}

function utc(date: PlainDate): Date {
  const d = new Date(Date.UTC(2000, date.m - 1, date.d));
  d.setUTCFullYear(date.y);
  return d;
}

function fromUtc(d: Date): PlainDate {
  return { y: d.getUTCFullYear(), m: d.getUTCMonth() + 1, d: d.getUTCDate() };
}

export function isValidDate(date: PlainDate): boolean {
  const { y, m, d } = date;
  return (
    Number.isInteger(y) && Number.isInteger(m) && Number.isInteger(d) &&
    y >= 1 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= daysInMonth(y, m)
  );
}

function valid(date: PlainDate): PlainDate | null {
  return isValidDate(date) ? date : null;
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

export function toIso(date: PlainDate): string {
  return `${pad(date.y, 4)}-${pad(date.m)}-${pad(date.d)}`;
}

/** The local calendar day of an instant in milliseconds. */
export function localDate(ms: number): PlainDate {
  const d = new Date(ms);
  return { y: d.getFullYear(), m: d.getMonth() + 1, d: d.getDate() };
}

// A text whose first ten characters are YYYY-MM-DD.
export function fromIso(text: string): PlainDate | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})/.exec(text);
  if (!match) return null;
  return valid({ y: Number(match[1]), m: Number(match[2]), d: Number(match[3]) });
}

export function formatDate(date: PlainDate, lang: Language = language()): string {
  if (lang === 'de') return `${pad(date.d)}.${pad(date.m)}.${pad(date.y, 4)}`;
  return `${date.m}/${date.d}/${pad(date.y, 4)}`;
}

const dateForms = new Map<string, Language>();

// The typed date form that follows the locale tag's order of day and month: the German form
// for a tag that writes the day first (de-DE, en-DE, en-GB), the English one otherwise (en-US),
// so the date fields agree with the dates the pages format with the same tag.
export function dateFormOf(tag: string): Language {
  let form = dateForms.get(tag);
  if (!form) {
    let parts: Intl.DateTimeFormatPart[] = [];
    try {
      parts = new Intl.DateTimeFormat(tag, { day: 'numeric', month: 'numeric', year: 'numeric', timeZone: 'UTC' }).formatToParts(Date.UTC(2026, 2, 5));
    } catch {
      parts = [];
    }
    const day = parts.findIndex((p) => p.type === 'day');
    const month = parts.findIndex((p) => p.type === 'month');
    form = day >= 0 && month >= 0 ? (day < month ? 'de' : 'en') : tag.toLowerCase().startsWith('de') ? 'de' : 'en';
    dateForms.set(tag, form);
  }
  return form;
}

/** The date fields' form under the page's current locale tag. */
export function dateForm(): Language {
  return dateFormOf(languageTag());
}

function yearFrom(text: string | undefined, reference: number): number {
  if (text === undefined || text === '') return reference;
  return text.length === 2 ? 2000 + Number(text) : Number(text);
}

// German 5.3., 5.3.26, 05.03.2026; English 3/5, 3/5/26, 3/5/2026; ISO in both. A missing year
// is the caller's reference year.
export function parseDate(text: string, referenceYear: number, lang: Language = language()): PlainDate | null {
  const t = text.trim();
  const iso = /^(\d{4})-(\d{2})-(\d{2})$/.exec(t);
  if (iso) return valid({ y: Number(iso[1]), m: Number(iso[2]), d: Number(iso[3]) });
  if (lang === 'de') {
    const match = /^(\d{1,2})\.(\d{1,2})\.(\d{2}|\d{4})?$/.exec(t);
    if (!match) return null;
    return valid({ y: yearFrom(match[3], referenceYear), m: Number(match[2]), d: Number(match[1]) });
  }
  const match = /^(\d{1,2})\/(\d{1,2})(?:\/(\d{2}|\d{4}))?$/.exec(t);
  if (!match) return null;
  return valid({ y: yearFrom(match[3], referenceYear), m: Number(match[1]), d: Number(match[2]) });
}

export function addDays(date: PlainDate, days: number): PlainDate {
  const d = utc(date);
  d.setUTCDate(d.getUTCDate() + days);
  return fromUtc(d);
}

// 31 January plus one month is the last day of February.
export function addMonths(date: PlainDate, months: number): PlainDate {
  const total = date.y * 12 + (date.m - 1) + months;
  const y = Math.floor(total / 12);
  const m = (total % 12) + 1;
  return { y, m, d: Math.min(date.d, daysInMonth(y, m)) };
}

export function compareDates(a: PlainDate, b: PlainDate): number {
  return a.y - b.y || a.m - b.m || a.d - b.d;
}

export function sameDate(a: PlainDate | null, b: PlainDate | null): boolean {
  return a !== null && b !== null && compareDates(a, b) === 0;
}

function weekday(date: PlainDate): number {
  return utc(date).getUTCDay();
}

export interface GridCell {
  date: PlainDate;
  inMonth: boolean;
}

// The weeks that cover the month, each starting on the first weekday (0 Sunday .. 6 Saturday).
export function monthGrid(y: number, m: number, firstWeekday = 1): GridCell[][] {
  const first = { y, m, d: 1 };
  const offset = (weekday(first) - firstWeekday + 7) % 7;
  const rows = Math.ceil((offset + daysInMonth(y, m)) / 7);
  const start = addDays(first, -offset);
  const grid: GridCell[][] = [];
  for (let r = 0; r < rows; r++) {
    const row: GridCell[] = [];
    for (let c = 0; c < 7; c++) {
      const date = addDays(start, r * 7 + c);
      row.push({ date, inMonth: date.m === m && date.y === y });
    }
    grid.push(row);
  }
  return grid;
}

export interface StepKey {
  key: string;
  shiftKey?: boolean;
}

function clampDate(date: PlainDate, min?: PlainDate | null, max?: PlainDate | null): PlainDate {
  if (min && compareDates(date, min) < 0) return min;
  if (max && compareDates(date, max) > 0) return max;
  return date;
}

// The calendar's keyboard: arrows by one and seven days, Home/End to the week's ends, Page keys
// by a month (Shift: a year); null for any other key.
export function keyboardStep(
  date: PlainDate,
  event: StepKey,
  firstWeekday = 1,
  min?: PlainDate | null,
  max?: PlainDate | null,
): PlainDate | null {
  let next: PlainDate;
  const intoWeek = (weekday(date) - firstWeekday + 7) % 7;
  switch (event.key) {
    case 'ArrowLeft': next = addDays(date, -1); break;
    case 'ArrowRight': next = addDays(date, 1); break;
    case 'ArrowUp': next = addDays(date, -7); break;
    case 'ArrowDown': next = addDays(date, 7); break;
    case 'Home': next = addDays(date, -intoWeek); break;
    case 'End': next = addDays(date, 6 - intoWeek); break;
    case 'PageUp': next = addMonths(date, event.shiftKey ? -12 : -1); break;
    case 'PageDown': next = addMonths(date, event.shiftKey ? 12 : 1); break;
    default: return null;
  }
  return clampDate(next, min, max);
}

export interface DateRange {
  start: PlainDate;
  end: PlainDate;
}

export interface RangePick {
  range: DateRange | null;
  awaitingEnd: boolean;
}

export function pickRange(state: RangePick, day: PlainDate): RangePick {
  if (!state.awaitingEnd || !state.range) return { range: { start: day, end: day }, awaitingEnd: true };
  const start = state.range.start;
  return compareDates(day, start) < 0
    ? { range: { start: day, end: start }, awaitingEnd: false }
    : { range: { start, end: day }, awaitingEnd: false };
}

export type RangeRole = 'single' | 'start' | 'end' | 'inside' | 'none';

export function rangeRole(range: DateRange | null, day: PlainDate): RangeRole {
  if (!range) return 'none';
  const s = compareDates(day, range.start);
  const e = compareDates(day, range.end);
  if (s === 0 && e === 0) return 'single';
  if (s === 0) return 'start';
  if (e === 0) return 'end';
  return s > 0 && e < 0 ? 'inside' : 'none';
}

const monthNames = new Map<string, Intl.DateTimeFormat>();
export function monthName(m: number, lang: Language = language()): string {
  let format = monthNames.get(lang);
  if (!format) {
    format = new Intl.DateTimeFormat(lang, { month: 'long', timeZone: 'UTC' });
    monthNames.set(lang, format);
  }
  return format.format(new Date(Date.UTC(2001, m - 1, 1)));
}

// Short weekday names starting at Sunday, a trailing point removed.
export function weekdayNames(lang: Language = language()): string[] {
  const format = new Intl.DateTimeFormat(lang, { weekday: 'short', timeZone: 'UTC' });
  // 7 January 2001 was a Sunday.
  return Array.from({ length: 7 }, (_, i) => format.format(new Date(Date.UTC(2001, 0, 7 + i))).replace(/\.$/, ''));
}

const germanDate = (date: PlainDate) => `${pad(date.d)}.${pad(date.m)}.${pad(date.y, 4)}`;

// Numeric parts in the German form in both languages.
export function rangeLabel(range: DateRange, lang: Language = language()): string {
  const { start, end } = range;
  if (compareDates(start, end) === 0) return germanDate(start);
  if (start.y === end.y && start.m === end.m && start.d === 1 && end.d === daysInMonth(end.y, end.m)) {
    return `${monthName(start.m, lang)} ${start.y}`;
  }
  if (start.y === end.y && start.m === end.m) return `${pad(start.d)}.–${germanDate(end)}`;
  if (start.y === end.y) return `${pad(start.d)}.${pad(start.m)}.–${germanDate(end)}`;
  return `${germanDate(start)}–${germanDate(end)}`;
}

export type QuickRangeId = 'thisMonth' | 'lastMonth' | 'lastWeek' | 'thisWeek' | 'today';
export interface QuickRange {
  id: QuickRangeId;
  labelKey: string;
  range: DateRange;
}

// firstWeekday: 0 Sunday .. 6 Saturday.
export function quickRanges(reference: PlainDate, firstWeekday = 1): QuickRange[] {
  const monthStart = { ...reference, d: 1 };
  const lastMonthStart = addMonths(monthStart, -1);
  const weekStart = addDays(reference, -((weekday(reference) - firstWeekday + 7) % 7));
  return [
    { id: 'thisMonth', labelKey: 'dateRange.thisMonth', range: { start: monthStart, end: { ...reference, d: daysInMonth(reference.y, reference.m) } } },
    { id: 'lastMonth', labelKey: 'dateRange.lastMonth', range: { start: lastMonthStart, end: { ...lastMonthStart, d: daysInMonth(lastMonthStart.y, lastMonthStart.m) } } },
    { id: 'lastWeek', labelKey: 'dateRange.lastWeek', range: { start: addDays(weekStart, -7), end: addDays(weekStart, -1) } },
    { id: 'thisWeek', labelKey: 'dateRange.thisWeek', range: { start: weekStart, end: addDays(weekStart, 6) } },
    { id: 'today', labelKey: 'dateRange.oneDay', range: { start: reference, end: reference } },
  ];
}

export function matchingQuickRange(range: DateRange, reference: PlainDate, firstWeekday = 1): QuickRange | null {
  return (
    quickRanges(reference, firstWeekday).find(
      (q) => compareDates(q.range.start, range.start) === 0 && compareDates(q.range.end, range.end) === 0,
    ) ?? null
  );
}

// ISO weeks: week 1 holds 4 January.
function isoWeek1Monday(year: number): PlainDate {
  const jan4 = { y: year, m: 1, d: 4 };
  return addDays(jan4, -((weekday(jan4) + 6) % 7));
}

function daysBetween(a: PlainDate, b: PlainDate): number {
  return Math.round((utc(b).getTime() - utc(a).getTime()) / 86_400_000);
}

export function isoWeeksInYear(year: number): number {
  return daysBetween(isoWeek1Monday(year), isoWeek1Monday(year + 1)) / 7;
}

export function periodBounds(period: Period): DateRange {
  const { year, index } = period;
  switch (period.unit) {
    case 'year':
      return { start: { y: year, m: 1, d: 1 }, end: { y: year, m: 12, d: 31 } };
    case 'quarter': {
      const m = (index - 1) * 3 + 1;
      return { start: { y: year, m, d: 1 }, end: { y: year, m: m + 2, d: daysInMonth(year, m + 2) } };
    }
    case 'month':
      return { start: { y: year, m: index, d: 1 }, end: { y: year, m: index, d: daysInMonth(year, index) } };
    case 'week': {
      const start = addDays(isoWeek1Monday(year), (index - 1) * 7);
      return { start, end: addDays(start, 6) };
    }
  }
}

export function periodOf(date: PlainDate, unit: PeriodUnit): Period {
  switch (unit) {
    case 'year':
      return { unit, year: date.y, index: 1 };
    case 'quarter':
      return { unit, year: date.y, index: Math.floor((date.m - 1) / 3) + 1 };
    case 'month':
      return { unit, year: date.y, index: date.m };
    case 'week': {
      // The week's year is the year of its Thursday.
      const thursday = addDays(date, 3 - ((weekday(date) + 6) % 7));
      return { unit, year: thursday.y, index: Math.floor(daysBetween(isoWeek1Monday(thursday.y), date) / 7) + 1 };
    }
  }
}

function periodInRange(period: Period): Period | null {
  return period.year >= 1 && period.year <= 9998 ? period : null;
}

export function shiftPeriod(period: Period, n: number): Period | null {
  if (period.unit === 'week') {
    const start = periodBounds(period).start;
    const moved = addDays(start, 7 * n);
    if (moved.y < 1) return null;
    return periodInRange(periodOf(moved, 'week'));
  }
  const monthsPer = period.unit === 'year' ? 12 : period.unit === 'quarter' ? 3 : 1;
  const firstMonth = period.unit === 'year' ? 0 : (period.index - 1) * monthsPer;
  const total = (period.year - 1) * 12 + firstMonth + n * monthsPer;
  if (total < 0) return null;
  const year = Math.floor(total / 12) + 1;
  const monthIndex = total % 12;
  const index = period.unit === 'year' ? 1 : Math.floor(monthIndex / monthsPer) + 1;
  return periodInRange({ unit: period.unit, year, index });
}

export function periodLabel(period: Period, lang: Language = language()): string {
  switch (period.unit) {
    case 'year':
      return String(period.year);
    case 'month':
      return `${monthName(period.index, lang)} ${period.year}`;
    case 'quarter':
      return kitText('period.quarterLabel', { quarter: period.index, year: period.year });
    case 'week':
      return kitText('period.weekLabel', { week: period.index, year: period.year });
  }
}
