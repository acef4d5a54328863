// The entry form's time rules: local dates and clock times into instants, the end rule, the
// duration, the valid range and the issues of a draft.
import type { BackfillProposal, EntryUpdate, EntryView, ManualEntryInput, RunningEntryUpdate } from '../../bridge/types';

export interface EntryDraft {
  clientId: string;
  projectId: string;
  description: string;
  notes: string;
  billable: boolean;
  start: Date;
  end: Date;
}

export type Issue = 'description' | 'project' | 'range' | 'future';

const DAY_MS = 86_400_000;

const two = (n: number) => String(n).padStart(2, '0');

export function dayText(d: Date): string {
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;
}

export function timeText(d: Date): string {
  return `${two(d.getHours())}:${two(d.getMinutes())}`;
}

// A local date-time from "YYYY-MM-DD" and "H:MM"/"HH:MM", or null when either does not match.
export function combine(day: string, time: string): Date | null {
  const dm = /^(\d{4})-(\d{2})-(\d{2})$/.exec(day);
  const tm = /^(\d{1,2}):(\d{2})$/.exec(time);
  if (!dm || !tm) return null;
  const d = new Date(Number(dm[1]), Number(dm[2]) - 1, Number(dm[3]), Number(tm[1]), Number(tm[2]), 0, 0);
  return Number.isNaN(d.getTime()) ? null : d;
}

function addLocalDays(d: Date, days: number): Date {
  const out = new Date(d);
  out.setDate(out.getDate() + days);
  return out;
}

// An end before the start moves forward by one day more than the whole days it lies before.
export function applyEndRule(start: Date, end: Date): Date {
  if (end.getTime() >= start.getTime()) return end;
  const wholeDays = Math.floor((start.getTime() - end.getTime()) / DAY_MS);
  return addLocalDays(end, wholeDays + 1);
}

export function durationMinutes(start: Date, end: Date): number {
  return Math.max(0, Math.floor((applyEndRule(start, end).getTime() - start.getTime()) / 60_000));
}

export function runningMinutes(start: Date, now: number): number {
  return Math.max(0, Math.floor((now - start.getTime()) / 60_000));
}

// Longer than 0 and at most 24 hours.
export function isValidRange(start: Date, end: Date): boolean {
  const span = applyEndRule(start, end).getTime() - start.getTime();
  return span > 0 && span <= DAY_MS;
}

export function endsNextDay(draft: Pick<EntryDraft, 'start' | 'end'>): boolean {
  return dayText(applyEndRule(draft.start, draft.end)) !== dayText(draft.start);
}

export function withDate(draft: EntryDraft, day: string): EntryDraft {
  const start = combine(day, timeText(draft.start));
  const end = combine(day, timeText(draft.end));
  if (!start || !end) return draft;
  return { ...draft, start, end: applyEndRule(start, end) };
}

export function withStartTime(draft: EntryDraft, time: string): EntryDraft {
  const start = combine(dayText(draft.start), time);
  if (!start) return draft;
  const end = combine(dayText(start), timeText(draft.end));
  if (!end) return draft;
  return { ...draft, start, end: applyEndRule(start, end) };
}

export function withEndTime(draft: EntryDraft, time: string): EntryDraft {
  const end = combine(dayText(draft.start), time);
  if (!end) return draft;
  return { ...draft, end: applyEndRule(draft.start, end) };
}

export function issuesOf(draft: EntryDraft, now: number, running: boolean): Issue[] {
  const out: Issue[] = [];
  if (!running && draft.description.trim() === '') out.push('description');
  if (draft.projectId === '' || draft.clientId === '') out.push('project');
  if (!running && !isValidRange(draft.start, draft.end)) out.push('range');
  if (draft.start.getTime() > now) out.push('future');
  return out;
}

export function sameDraft(a: EntryDraft | null, b: EntryDraft | null): boolean {
  if (!a || !b) return a === b;
  return (
    a.clientId === b.clientId &&
    a.projectId === b.projectId &&
    a.description === b.description &&
    a.notes === b.notes &&
    a.billable === b.billable &&
    a.start.getTime() === b.start.getTime() &&
    a.end.getTime() === b.end.getTime()
  );
}

function minutePrecision(d: Date): Date {
  const out = new Date(d);
  out.setSeconds(0, 0);
  return out;
}

export function draftFromEntry(entry: EntryView, now: number): EntryDraft {
  const startParsed = entry.startTime ? new Date(entry.startTime) : new Date(now);
  const start = Number.isNaN(startParsed.getTime()) ? new Date(now) : startParsed;
  const endParsed = entry.endTime ? new Date(entry.endTime) : null;
  const end = endParsed && !Number.isNaN(endParsed.getTime()) ? endParsed : new Date(start.getTime() + 3_600_000);
  return {
    clientId: entry.clientId ?? '',
    projectId: entry.projectId ?? '',
    description: entry.description ?? '',
    notes: entry.notes ?? '',
    billable: entry.billable,
    start,
    end,
  };
}

const blank = { clientId: '', projectId: '', description: '', notes: '', billable: true };

// The current time rounded down to 5 minutes is the end, the start one hour earlier.
export function freshDraft(now: number): EntryDraft {
  const end = minutePrecision(new Date(now));
  end.setMinutes(end.getMinutes() - (end.getMinutes() % 5));
  return { ...blank, start: new Date(end.getTime() - 3_600_000), end };
}

export function draftAt(moment: Date): EntryDraft {
  return { ...blank, start: new Date(moment), end: new Date(moment.getTime() + 3_600_000) };
}

export function draftFromBackfill(p: BackfillProposal): EntryDraft {
  return {
    clientId: p.suggestedClientId ?? '',
    projectId: p.suggestedProjectId ?? '',
    description: p.description ?? '',
    notes: '',
    billable: false,
    start: new Date(p.start),
    end: new Date(p.end),
  };
}

function notesOrNull(notes: string): string | null {
  return notes.trim() === '' ? null : notes;
}

export function updatePayload(draft: EntryDraft, unlockInvoiced: boolean): EntryUpdate {
  return {
    clientId: draft.clientId,
    projectId: draft.projectId,
    description: draft.description,
    notes: notesOrNull(draft.notes),
    billable: draft.billable,
    startTime: draft.start.toISOString(),
    endTime: applyEndRule(draft.start, draft.end).toISOString(),
    unlockInvoiced,
  };
}

export function runningPayload(draft: EntryDraft): RunningEntryUpdate {
  return { description: draft.description, projectId: draft.projectId, startTime: draft.start.toISOString() };
}

export function manualPayload(draft: EntryDraft): ManualEntryInput {
  const { unlockInvoiced: _unused, ...rest } = updatePayload(draft, false);
  void _unused;
  return rest as ManualEntryInput;
}

// Stop at a typed time: today's date, or the day before when that lies after now.
export function resolveStopAt(time: string, now: number): Date | null {
  const today = combine(dayText(new Date(now)), time);
  if (!today) return null;
  return today.getTime() > now ? addLocalDays(today, -1) : today;
}

export const INTERNAL_CLIENT = 'TAVO-INTERNAL';
export const isInternal = (id: string | null | undefined) => typeof id === 'string' && id.toUpperCase() === INTERNAL_CLIENT;

// The invoice's name: its title trimmed, else the reference after its last colon.
export function invoiceName(title: string | null | undefined, ref: string | null | undefined): string {
  const t = (title ?? '').trim();
  if (t) return t;
  const r = ref ?? '';
  const tail = r.slice(r.lastIndexOf(':') + 1);
  return tail || r;
}

export function invoiceLink(ref: string | null | undefined): string | null {
  const m = /^zarvo:ranvo\/invoice\/([A-Za-z0-9_-]{1,64})$/.exec(ref ?? '');
  return m ? `ranvo://invoice?id=${m[1]}` : null;
}

/** An entry may be deleted when it is neither invoiced nor running. */
export function deletable(entry: Pick<EntryView, 'isInvoiced' | 'isRunning'>): boolean {
  return !entry.isInvoiced && !entry.isRunning;
}
