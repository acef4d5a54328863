// The Entries page's decisions apart from the DOM: chips and their counts, the search, status,
// day groups and parallel marks, saved filters, and the batch actions' targets and texts.
import type { EntryUpdate, EntryView, SavedFilterInput } from '../../../bridge/types';
import { parseFilterQuery } from '../../../kit/lists/filterQuery';
import { lowerDe } from '../../../kit/layers/menuModel';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { isInternalClient } from '../../entry/picker/projectOptions';
import { invoiceName } from '../../entry/timeRules';

export const CHIPS = ['all', 'open', 'internal', 'pelu', 'unassigned'] as const;
export type Chip = (typeof CHIPS)[number];
export const PERIODS = ['thisWeek', 'lastWeek', 'thisMonth', 'lastMonth', 'thisYear', 'allTime'] as const;
export type Period = (typeof PERIODS)[number];

export interface Bucket {
  start: string;
  granularity: 'day' | 'week' | 'month';
  label: string;
}

export const asChip = (v: unknown): Chip => ((CHIPS as readonly unknown[]).includes(v) ? (v as Chip) : 'all');
export const asPeriod = (v: unknown, fallback: Period = 'thisMonth'): Period =>
  (PERIODS as readonly unknown[]).includes(v) ? (v as Period) : fallback;

export type Row = EntryView;

export function matchesChip(e: Row, chip: Chip): boolean {
  switch (chip) {
    case 'all':
      return true;
    case 'open':
      return e.billable && !e.isInvoiced && e.projectId !== null;
    case 'internal':
      return e.projectId !== null && isInternalClient(e.clientId);
    case 'pelu':
      return e.origin === 'pelu';
    case 'unassigned':
      return e.projectId === null && !e.isIgnored;
  }
}

export function chipCounts(rows: readonly Row[]): Record<Chip, number> {
  const counts: Record<Chip, number> = { all: rows.length, open: 0, internal: 0, pelu: 0, unassigned: 0 };
  for (const e of rows) {
    if (matchesChip(e, 'open')) counts.open += 1;
    if (matchesChip(e, 'internal')) counts.internal += 1;
    if (e.origin === 'pelu') counts.pelu += 1;
    if (matchesChip(e, 'unassigned')) counts.unassigned += 1;
  }
  return counts;
}

/** all, open and internal always; pelu and unassigned when they count; the current one always. */
export function shownChips(counts: Record<Chip, number>, current: Chip, peluInstalled: boolean): Chip[] {
  return CHIPS.filter(
    (c) => c === 'all' || c === 'open' || c === 'internal' || c === current || (c === 'pelu' ? peluInstalled && counts.pelu > 0 : counts.unassigned > 0),
  );
}

/** The search's plain words (field words and amount conditions are set aside). */
export function searchWords(query: string): string[] {
  return parseFilterQuery(query).terms;
}

export function matchesSearch(e: Row, words: readonly string[]): boolean {
  if (words.length === 0) return true;
  const texts = [e.description, e.notes, e.clientName, e.projectName].filter((t): t is string => typeof t === 'string').map(lowerDe);
  return words.every((w) => texts.some((t) => t.includes(w)));
}

export function filterRows(rows: readonly Row[], chip: Chip, clientId: string, query: string): readonly Row[] {
  const words = searchWords(query);
  if (chip === 'all' && !clientId && words.length === 0) return rows;
  return rows.filter((e) => matchesChip(e, chip) && (!clientId || e.clientId === clientId) && matchesSearch(e, words));
}

export const effectivePeriod = (period: Period, query: string): Period => (query.trim() ? 'allTime' : period);
export const effectiveBucket = (bucket: Bucket | null, query: string): Bucket | null => (query.trim() ? null : bucket);

export type Status = 'running' | 'ignored' | 'unassigned' | 'invoiced' | 'draft' | 'internal' | 'open' | 'nonBillable';

export function statusOf(e: Row): Status {
  if (e.isRunning) return 'running';
  if (e.projectId === null) return e.isIgnored ? 'ignored' : 'unassigned';
  if (e.isInvoiced) return 'invoiced';
  if (e.draftInvoiceRef) return 'draft';
  if (isInternalClient(e.clientId)) return 'internal';
  return e.billable ? 'open' : 'nonBillable';
}

export function statusText(e: Row): string {
  const s = statusOf(e);
  if (s === 'invoiced') return invoiceName(e.invoiceTitle, e.invoiceRef);
  return uiText(`main.entries.status.${s}`);
}

// ----- days -----

export function localDayKey(iso: string): string {
  const d = new Date(iso);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export function liveMinutes(e: Row, now: number): number {
  if (e.isRunning && e.startTime) return Math.max(0, Math.floor((now - Date.parse(e.startTime)) / 60_000));
  return e.durationMinutes ?? 0;
}

export interface DayGroup {
  key: string;
  start: string;
  rows: Row[];
  minutes: number;
  runningMinutes: number;
  earnings: { code: string; amount: number }[];
}

/** Groups by the local day of the start, newest day first, rows by start (as text) descending. */
export function dayGroups(rows: readonly Row[], now: number): DayGroup[] {
  const byDay = new Map<string, Row[]>();
  const day = new Date(0);
  for (const e of rows) {
    if (!e.startTime) continue;
    day.setTime(Date.parse(e.startTime));
    const key = `${day.getFullYear()}-${String(day.getMonth() + 1).padStart(2, '0')}-${String(day.getDate()).padStart(2, '0')}`;
    let list = byDay.get(key);
    if (!list) byDay.set(key, (list = []));
    list.push(e);
  }
  const groups: DayGroup[] = [];
  for (const [key, list] of byDay) {
    list.sort((a, b) => ((b.startTime as string) < (a.startTime as string) ? -1 : (b.startTime as string) > (a.startTime as string) ? 1 : 0));
    const earnings = new Map<string, number>();
    let minutes = 0;
    let runningMinutes = 0;
    for (const e of list) {
      const m = liveMinutes(e, now);
      minutes += m;
      if (e.isRunning) runningMinutes += m;
      if (e.earnings > 0) {
        const code = e.currencyCode || 'EUR';
        earnings.set(code, (earnings.get(code) ?? 0) + e.earnings);
      }
    }
    groups.push({ key, start: list[0]!.startTime!, rows: list, minutes, runningMinutes, earnings: [...earnings].map(([code, amount]) => ({ code, amount })) });
  }
  return groups.sort((a, b) => (a.key < b.key ? 1 : a.key > b.key ? -1 : 0));
}

export function dayKind(key: string, now: number): 'today' | 'yesterday' | 'other' {
  const today = localDayKey(new Date(now).toISOString());
  const y = new Date(now);
  y.setDate(y.getDate() - 1);
  if (key === today) return 'today';
  if (key === localDayKey(y.toISOString())) return 'yesterday';
  return 'other';
}

/** Entries that overlap another one: sorted by start, each that starts before the latest end
 *  seen so far is marked together with the owner of that end. */
export function parallelIds(rows: readonly Row[], now: number): Set<string> {
  const marked = new Set<string>();
  const spans: { id: string; start: number; stop: number }[] = [];
  for (const e of rows) {
    if (!e.startTime) continue;
    const start = Date.parse(e.startTime);
    const stop = e.isRunning ? now : e.endTime ? Date.parse(e.endTime) : start;
    spans.push({ id: e.id, start, stop });
  }
  spans.sort((a, b) => a.start - b.start);
  let end = -Infinity;
  let owner: string | null = null;
  for (const s of spans) {
    if (s.start < end && owner) {
      marked.add(s.id);
      marked.add(owner);
    }
    if (s.stop > end) {
      end = s.stop;
      owner = s.id;
    }
  }
  return marked;
}

// ----- saved filters -----

export interface SavedFilter {
  id: string;
  name: string;
  chip: Chip;
  query: string;
  clientId: string;
  period: Period;
}

export function readSavedFilter(raw: unknown): SavedFilter | null {
  if (!raw || typeof raw !== 'object') return null;
  const r = raw as Record<string, unknown>;
  if (typeof r.id !== 'string') return null;
  return {
    id: r.id,
    name: typeof r.name === 'string' ? r.name : '',
    chip: asChip(r.chip),
    query: typeof r.query === 'string' ? r.query : '',
    clientId: typeof r.clientId === 'string' ? r.clientId : '',
    period: asPeriod(r.period, 'allTime'),
  };
}

export interface FilterState {
  chip: Chip;
  query: string;
  clientId: string;
  period: Period;
}

export function savedFilterInput(name: string, s: FilterState): SavedFilterInput {
  return { name: name.trim(), chip: s.chip, query: s.query.trim(), clientId: s.clientId || null, period: s.period };
}

/** The filter state a saved filter sets; a client the catalogue no longer knows becomes all. */
export function appliedFilter(f: SavedFilter, knownClient: (id: string) => boolean): FilterState {
  return { chip: f.chip, query: f.query, period: f.period, clientId: f.clientId && knownClient(f.clientId) ? f.clientId : '' };
}

export function sameAsSaved(s: FilterState, f: SavedFilter): boolean {
  return s.chip === f.chip && s.query.trim() === f.query.trim() && s.clientId === f.clientId && s.period === f.period;
}

// ----- batch actions -----

export const movable = (e: Row) => !e.isInvoiced && !e.isRunning;
export const billableTarget = (on: boolean) => (e: Row) => !e.isInvoiced && !e.isRunning && e.projectId !== null && e.billable !== on;

export function splitTargets(rows: readonly Row[], condition: (e: Row) => boolean): { targets: Row[]; skipped: number } {
  const targets = rows.filter(condition);
  return { targets, skipped: rows.length - targets.length };
}

/** The one toast after a batch: the done text, then the skipped and failed counts. */
export function batchToast(doneKey: string, changed: number, skipped: number, failed: number): string {
  const parts = [uiText(`${doneKey}.${changed === 1 ? 'one' : 'other'}`, changed)];
  if (skipped > 0) parts.push(uiText(skipped === 1 ? 'main.batch.skipped.one' : 'main.batch.skipped.other', skipped));
  if (failed > 0) parts.push(uiText('main.batch.failed', failed));
  return parts.join(' ');
}

const HOUR = 3_600_000;
const DAY = 86_400_000;

/** The row as an EntryUpdate with the given changes; a missing end is one hour after the start
 *  and an end before the start moves forward by whole days. */
export function updateFrom(e: Row, change: Partial<Pick<EntryUpdate, 'projectId' | 'clientId' | 'billable'>>, now: number): EntryUpdate {
  const start = e.startTime ? Date.parse(e.startTime) : now;
  let end = e.endTime ? Date.parse(e.endTime) : start + HOUR;
  while (end < start) end += DAY;
  const notes = (e.notes ?? '').trim() === '' ? null : e.notes;
  return {
    clientId: e.clientId ?? '',
    projectId: e.projectId ?? '',
    description: e.description ?? '',
    notes,
    billable: e.billable,
    startTime: new Date(start).toISOString(),
    endTime: new Date(end).toISOString(),
    unlockInvoiced: false,
    ...change,
  };
}

/** Why a batch deletion leaves every row: one invoice name when they all share it. */
export function undeletableReason(rows: readonly Row[]): string | null {
  if (rows.length === 0 || rows.some((e) => !e.isInvoiced || e.isRunning)) return null;
  const names = new Set(rows.map((e) => invoiceName(e.invoiceTitle, e.invoiceRef)));
  return names.size === 1 ? uiText('main.entry.invoiced.locked', [...names][0]!) : null;
}
