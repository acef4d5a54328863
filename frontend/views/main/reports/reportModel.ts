// The reports page's decisions apart from the DOM: the range and what follows from it, the
// query, the comparisons of the key figures, the open totals and age shares, budgets and the
// scales of the chart and the rhythm grid. The native side computes every sum; this computes
// only comparisons, percentages and labels.
import {
  addDays, compareDates, fromIso, localDate, periodBounds, periodOf, quickRanges, shiftPeriod, toIso,
  type DateRange, type Period, type PeriodUnit, type PlainDate,
} from '../../../kit/i18n/dates';
import { durationHM, hoursMinutes, money } from '../../../kit/i18n/format';
import { languageTag, uiText } from '../../../kit/i18n/locale.svelte';
import { fillNamed } from '../../../kit/i18n/placeholders';
export { budgetMeter, budgetNumbers, budgetStateText, meterWidths, type MeterPart, type MeterPattern } from '../meter';
import type {
  CurrencyAmount, Granularity, OpenClientRow, ReportBudgetRow, ReportKpis, ReportQuery,
} from './report';

export type ReportRange = { kind: 'period'; period: Period } | { kind: 'custom'; start: string; end: string };
export type UnitValue = PeriodUnit | 'custom';
export type ReportTab = 'zeitraum' | 'abrechnung' | 'budgets';
export type EntriesPeriod = 'thisMonth' | 'lastMonth' | 'thisWeek' | 'lastWeek' | 'thisYear' | 'allTime';

export const UNITS: readonly UnitValue[] = ['week', 'month', 'quarter', 'year', 'custom'];
export const MINUS = '\u2212';
export const DASH = '—';

/** The month that holds today: the range the page starts with. */
export function initialRange(today: PlainDate): ReportRange {
  return { kind: 'period', period: periodOf(today, 'month') };
}

export function rangeBounds(range: ReportRange): DateRange {
  if (range.kind === 'period') return periodBounds(range.period);
  const start = fromIso(range.start) ?? fromIso(range.end);
  if (!start) throw new Error(`not a date: ${range.start}`);
  const end = fromIso(range.end);
  return { start, end: end && compareDates(end, start) >= 0 ? end : start };
}

export function unitOf(range: ReportRange): UnitValue {
  return range.kind === 'custom' ? 'custom' : range.period.unit;
}

function dayCount(bounds: DateRange): number {
  return daysBetween(bounds.start, bounds.end) + 1;
}

function daysBetween(a: PlainDate, b: PlainDate): number {
  const utc = (p: PlainDate) => {
    const d = new Date(Date.UTC(2000, p.m - 1, p.d));
    d.setUTCFullYear(p.y);
    return d.getTime();
  };
  return Math.round((utc(b) - utc(a)) / 86_400_000);
}

export function previousRange(range: ReportRange): ReportRange | null {
  if (range.kind === 'period') {
    const period = shiftPeriod(range.period, -1);
    return period ? { kind: 'period', period } : null;
  }
  const bounds = rangeBounds(range);
  const n = dayCount(bounds);
  const end = addDays(bounds.start, -1);
  if (end.y < 1) return null;
  const start = addDays(bounds.start, -n);
  if (start.y < 1) return null;
  return { kind: 'custom', start: toIso(start), end: toIso(end) };
}

export function granularityOf(range: ReportRange): Granularity {
  if (range.kind === 'period') {
    const unit = range.period.unit;
    return unit === 'year' ? 'month' : unit === 'quarter' ? 'week' : 'day';
  }
  const n = dayCount(rangeBounds(range));
  return n <= 62 ? 'day' : n <= 400 ? 'week' : 'month';
}

export function reportQuery(range: ReportRange, clientId: string): ReportQuery {
  const bounds = rangeBounds(range);
  const previous = previousRange(range);
  const compare = previous ? rangeBounds(previous) : null;
  return {
    period: 'custom',
    customStart: toIso(bounds.start),
    customEnd: toIso(bounds.end),
    compareStart: compare ? toIso(compare.start) : null,
    compareEnd: compare ? toIso(compare.end) : null,
    granularity: granularityOf(range),
    clientId: clientId || null,
  };
}

const same = (a: DateRange, b: DateRange) => compareDates(a.start, b.start) === 0 && compareDates(a.end, b.end) === 0;

/** The Entries page's preset whose bounds equal the range's, else all time. */
export function entriesPreset(range: ReportRange, today: PlainDate): EntriesPeriod {
  const bounds = rangeBounds(range);
  const quick = new Map(quickRanges(today, 1).map((q) => [q.id, q.range]));
  const candidates: [EntriesPeriod, DateRange | undefined][] = [
    ['thisMonth', quick.get('thisMonth')],
    ['lastMonth', quick.get('lastMonth')],
    ['thisWeek', quick.get('thisWeek')],
    ['lastWeek', quick.get('lastWeek')],
    ['thisYear', periodBounds({ unit: 'year', year: today.y, index: 1 })],
  ];
  return candidates.find(([, r]) => r && same(r, bounds))?.[0] ?? 'allTime';
}

/** A unit choice: custom keeps the bounds; a unit takes its period holding the first day. */
export function rangeForUnit(range: ReportRange, unit: UnitValue, today: PlainDate): ReportRange {
  let bounds: DateRange;
  try {
    bounds = rangeBounds(range);
  } catch {
    bounds = { start: today, end: today };
  }
  if (unit === 'custom') return { kind: 'custom', start: toIso(bounds.start), end: toIso(bounds.end) };
  const period = periodOf(bounds.start, unit);
  return { kind: 'period', period: period.year >= 1 && period.year <= 9998 ? period : periodOf(today, unit) };
}

// ----- numbers -----

/** A part's percent of a whole, rounded half away from zero; 0 for a whole of 0 or less. */
export function percent(part: number, whole: number): number {
  if (!(whole > 0)) return 0;
  return signedRound((part / whole) * 100);
}

export function signedRound(x: number): number {
  const r = x < 0 ? -Math.round(-x) : Math.round(x);
  return r === 0 ? 0 : r;
}

const signOf = (n: number) => (n > 0 ? '+' : n < 0 ? MINUS : '±');

export function moneyList(list: readonly CurrencyAmount[]): string {
  return list.length === 0 ? DASH : list.map((e) => money(e.amount, e.code)).join(' · ');
}

export function durationChange(minutes: number): string {
  const r = signedRound(minutes);
  return `${signOf(r)}${durationHM(Math.abs(r))}`;
}

export function percentChange(current: number, previous: number): string {
  const r = signedRound(((current - previous) / previous) * 100);
  return r === 0 ? '±0 %' : `${signOf(r)}${Math.abs(r)} %`;
}

export function pointsChange(current: number, previous: number): string {
  const r = signedRound((current - previous) * 100);
  return r === 0 ? uiText('main.berichte.points.same') : uiText('main.berichte.points', `${signOf(r)}${Math.abs(r)}`);
}

export const shareText = (share: number) => `${signedRound(share * 100)} %`;

/** The currency both periods are compared in, or null. */
export function comparisonCurrency(current: ReportKpis, previous: ReportKpis | null): string | null {
  if (!previous) return null;
  const now = current.earningsByCurrency;
  const before = previous.earningsByCurrency;
  if (now.length === 1 && before.length === 1 && now[0]!.code === before[0]!.code) return now[0]!.code;
  if (now.length === 0 && before.length === 1) return before[0]!.code;
  return null;
}

function intl(ms: number | Date, options: Intl.DateTimeFormatOptions): string {
  const d = ms instanceof Date ? ms : new Date(ms);
  if (Number.isNaN(d.getTime())) return '';
  return new Intl.DateTimeFormat(languageTag(), options).format(d);
}

const plainMs = (p: PlainDate) => {
  const d = new Date(2000, p.m - 1, p.d, 12);
  d.setFullYear(p.y);
  return d;
};

export const dayMonthYear = (p: PlainDate) => intl(plainMs(p), { day: 'numeric', month: 'short', year: 'numeric' });

/** The custom range's text: one day, or its two dates joined by " – ". */
export function customRangeText(bounds: DateRange): string {
  if (compareDates(bounds.start, bounds.end) === 0) return dayMonthYear(bounds.start);
  return `${dayMonthYear(bounds.start)} – ${dayMonthYear(bounds.end)}`;
}

/** The range's name in the empty text. */
export function rangeName(range: ReportRange): string {
  if (range.kind === 'custom') return customRangeText(rangeBounds(range));
  const { unit, year, index } = range.period;
  switch (unit) {
    case 'year':
      return String(year);
    case 'month':
      return intl(plainMs({ y: year, m: index, d: 1 }), { month: 'long', year: 'numeric' });
    case 'quarter':
      return fillNamed(uiText('main.berichte.quarterLabel'), { quarter: index, year });
    case 'week':
      return fillNamed(uiText('main.berichte.weekLabel'), { week: index, year });
  }
}

/** "prev": the previous range's short name, or "before". */
export function previousLabel(range: ReportRange): string {
  const previous = range.kind === 'period' ? previousRange(range) : null;
  if (!previous || previous.kind !== 'period') return uiText('main.berichte.before');
  const { unit, year, index } = previous.period;
  switch (unit) {
    case 'month':
      return intl(plainMs({ y: year, m: index, d: 1 }), { month: 'short' });
    case 'week':
      return uiText('main.berichte.weekShort', index);
    case 'quarter':
      return uiText('main.berichte.quarterShort', index);
    case 'year':
      return String(year);
  }
}

export interface Tile {
  id: string;
  label: string;
  value: string;
  note?: string;
}

/** The four key figure tiles with their comparison notes. */
export function kpiTiles(current: ReportKpis, previousKpis: ReportKpis | null, prevLabel: string): Tile[] {
  const prev = previousKpis && previousKpis.totalMinutes > 0 ? previousKpis : null;
  const code = comparisonCurrency(current, prev);
  const amountIn = (k: ReportKpis, c: string) => k.earningsByCurrency.find((e) => e.code === c)?.amount ?? 0;

  const time: Tile = { id: 'time', label: uiText('reports.kpi.time'), value: durationHM(current.totalMinutes) };
  if (prev) time.note = `${prevLabel} ${durationHM(prev.totalMinutes)} · ${durationChange(current.totalMinutes - prev.totalMinutes)}`;

  const revenue: Tile = { id: 'revenue', label: uiText('reports.kpi.revenue'), value: moneyList(current.earningsByCurrency) };
  if (prev && code) {
    const before = amountIn(prev, code);
    revenue.note = `${prevLabel} ${money(before, code)}`;
    if (before > 0) revenue.note += ` · ${percentChange(amountIn(current, code), before)}`;
  }

  const share: Tile = { id: 'share', label: uiText('reports.kpi.billableShare'), value: shareText(current.billableShare) };
  if (prev) share.note = `${prevLabel} ${shareText(prev.billableShare)} · ${pointsChange(current.billableShare, prev.billableShare)}`;

  const rate: Tile = { id: 'rate', label: uiText('main.berichte.kpi.rate'), value: rateText(current), note: uiText('main.berichte.kpi.rateHow') };
  if (prev && code && prev.effectiveRate !== null) rate.note += ` · ${prevLabel} ${money(prev.effectiveRate, code)}`;

  return [time, revenue, share, rate];
}

/** The report's hourly rate in its first currency, or "—". */
export function rateText(k: ReportKpis): string {
  const first = k.earningsByCurrency[0];
  return k.effectiveRate === null || !first ? DASH : money(k.effectiveRate, first.code);
}

/** A client or project row's rate: earnings per billable hour, or "—". */
export function rowRate(earnings: number, billableMinutes: number, currency: string): string {
  return billableMinutes > 0 ? money(earnings / (billableMinutes / 60), currency) : DASH;
}

// ----- billing -----

export interface OpenTotal {
  code: string;
  amount: number;
  minutes: number;
}

export function openTotals(rows: readonly OpenClientRow[]): OpenTotal[] {
  const by = new Map<string, OpenTotal>();
  for (const r of rows) {
    const t = by.get(r.currencyCode) ?? { code: r.currencyCode, amount: 0, minutes: 0 };
    t.amount += r.amount;
    t.minutes += r.openMinutes;
    by.set(r.currencyCode, t);
  }
  return [...by.values()].sort((a, b) => b.amount - a.amount);
}

export const openTotalsText = (rows: readonly OpenClientRow[]) =>
  openTotals(rows).map((t) => money(t.amount, t.code)).join(' · ');

export function oldestOpen(rows: readonly OpenClientRow[]): OpenClientRow | null {
  let best: OpenClientRow | null = null;
  for (const r of rows) if (!best || Date.parse(r.oldestStart) < Date.parse(best.oldestStart)) best = r;
  return best;
}

/** Whole calendar days from the local date of a time to today's local date, never below 0. */
export function daysSince(iso: string, now: number): number {
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return 0;
  return Math.max(0, daysBetween(localDate(at), localDate(now)));
}

/** The three age shares of an open row in percent, or null when it holds nothing. */
export function ageShares(row: Pick<OpenClientRow, 'under30' | 'days30to60' | 'over60'>): [number, number, number] | null {
  const t = row.under30 + row.days30to60 + row.over60;
  if (!(t > 0)) return null;
  const first = percent(row.under30, t);
  const third = percent(row.over60, t);
  return [first, Math.max(0, 100 - first - third), third];
}

export const AGE_KEYS = ['reports.openItems.under30', 'reports.openItems.days30to60', 'reports.openItems.over60'] as const;

export function ageText(shares: [number, number, number] | null): string {
  if (!shares) return '';
  const shown = shares.map((s, i) => ({ s, label: uiText(AGE_KEYS[i]!) })).filter((x) => x.s > 0);
  if (shown.length === 1) return uiText('main.berichte.age.all', shown[0]!.label);
  return shown.map((x) => `${x.s} % ${x.label}`).join(' · ');
}

export function billingTabLabel(rows: readonly OpenClientRow[]): string {
  const totals = openTotals(rows).filter((t) => t.amount !== 0);
  return totals.length > 0 ? uiText('main.berichte.tab.openWith', openTotalsText(rows)) : uiText('main.berichte.tab.open');
}

export function budgetsTabLabel(rows: readonly ReportBudgetRow[]): string {
  const n = rows.filter((r) => r.state !== 'onTrack').length;
  return n > 0 ? `${uiText('main.berichte.tab.budgets')} ⚠ ${n}` : uiText('main.berichte.tab.budgets');
}

// ----- budgets and meters -----

export function budgetMeta(row: ReportBudgetRow): string {
  const average = row.budgetType === 'hours' ? hoursMinutes(Math.trunc(row.dailyAverage)) : money(row.dailyAverage, row.currencyCode);
  let text = uiText('reports.budget.perDay', average);
  if (row.runway) text += ` · ${uiText('reports.budget.runway', intl(Date.parse(row.runway), { day: 'numeric', month: 'short', year: 'numeric' }))}`;
  return text;
}

// ----- chart and rhythm -----

/** The chart's scale: the tallest bucket (billable and internal stacked), at least 1 minute. */
export function chartMax(buckets: readonly { billableMinutes: number; internalMinutes: number }[], average = 0): number {
  return Math.max(1, average, ...buckets.map((b) => Math.max(0, b.billableMinutes) + Math.max(0, b.internalMinutes)));
}

export function bucketDate(start: string, granularity: Granularity): string {
  const ms = Date.parse(start);
  if (granularity === 'day') return intl(ms, { weekday: 'short', day: 'numeric', month: 'short' });
  if (granularity === 'week') return intl(ms, { day: 'numeric', month: 'short' });
  return intl(ms, { month: 'short', year: 'numeric' });
}

export function axisLabel(start: string, granularity: Granularity): string {
  const ms = Date.parse(start);
  if (granularity === 'day') return String(new Date(ms).getDate());
  if (granularity === 'week') return intl(ms, { day: 'numeric', month: 'numeric' });
  return intl(ms, { month: 'short' });
}

/** The label the Entries page shows for a bucket opened from the chart. */
export function bucketEntriesLabel(start: string, granularity: Granularity): string {
  const ms = Date.parse(start);
  if (granularity === 'day') return intl(ms, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });
  if (granularity === 'week') return uiText('main.entries.bucket.week', intl(ms, { day: 'numeric', month: 'short', year: 'numeric' }));
  return intl(ms, { month: 'long', year: 'numeric' });
}

export function averageText(granularity: Granularity, minutes: number): string {
  const key = granularity === 'week' ? 'reports.timeline.averageWeek' : granularity === 'month' ? 'reports.timeline.averageMonth' : 'reports.timeline.averageDay';
  return uiText(key, durationHM(minutes));
}

export const RHYTHM_HOURS: readonly number[] = Array.from({ length: 17 }, (_, i) => i + 6);
export const RHYTHM_LABELLED = new Set([6, 10, 14, 18, 22]);
export const RHYTHM_STEPS: readonly number[] = [0, 0.2, 0.4, 0.6, 0.8, 1];

/** The largest value of the shown hours, at least 1; and whether any of them is above 0. */
export function rhythmScale(rows: readonly (readonly number[])[]): { max: number; shown: boolean } {
  let max = 0;
  for (const row of rows.slice(0, 7)) for (const h of RHYTHM_HOURS) max = Math.max(max, row[h] ?? 0);
  return { max: Math.max(1, max), shown: max > 0 };
}

/** A cell's accent share in percent, or null for the side surface (a value of 0). */
export function rhythmMix(value: number, max: number): number | null {
  if (!(value > 0)) return null;
  return (0.14 + 0.86 * (value / Math.max(1, max))) * 100;
}

export const weekdayShort = (mondayIndex: number) => intl(new Date(2024, 0, 1 + mondayIndex, 12), { weekday: 'short' });

export const dayMonth = (iso: string, month: 'short' | 'long') => intl(Date.parse(iso), { day: 'numeric', month });
