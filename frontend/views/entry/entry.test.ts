import { describe, expect, it, vi } from 'vitest';
import {
  applyEndRule, combine, draftFromEntry, durationMinutes, endsNextDay, freshDraft, invoiceLink, invoiceName,
  issuesOf, isValidRange, manualPayload, resolveStopAt, sameDraft, updatePayload, withDate, withEndTime,
  withStartTime, type EntryDraft,
} from './timeRules';
import { EntryDeletions, UNDO_MS, type DeletableEntry } from './deletion.svelte';
import { setLanguage } from '../../kit/i18n/locale.svelte';
import type { Client, EntryView, Project } from '../../bridge/types';
import { billedMinutes, defaultRule, effectiveRule, type RoundingRule } from './billedMinutes';

const at = (day: string, time: string) => combine(day, time)!;
const draft = (start: Date, end: Date, over: Partial<EntryDraft> = {}): EntryDraft => ({
  clientId: 'c', projectId: 'p', description: 'Work', notes: '', billable: true, start, end, ...over,
});

describe('combining dates and times', () => {
  const cases: Array<[string, string, boolean]> = [
    ['2026-03-05', '9:30', true],
    ['2026-03-05', '09:30', true],
    ['2026-3-05', '09:30', false],
    ['2026-03-05', '930', false],
    ['2026-03-05', '9:3', false],
  ];
  it.each(cases)('%s %s', (day, time, ok) => {
    expect(combine(day, time) !== null).toBe(ok);
  });
});

describe('end rule and range', () => {
  it('start 22:00, end typed 01:00: next day, 3:00, "ends the next day"', () => {
    const d = withEndTime(draft(at('2026-03-05', '22:00'), at('2026-03-05', '23:00')), '01:00');
    expect(d.end).toEqual(at('2026-03-06', '01:00'));
    expect(durationMinutes(d.start, d.end)).toBe(180);
    expect(endsNextDay(d)).toBe(true);
  });

  it('moves an end several days before the start to the start day or the next', () => {
    expect(applyEndRule(at('2026-03-05', '10:00'), at('2026-03-01', '09:00'))).toEqual(at('2026-03-06', '09:00'));
    expect(applyEndRule(at('2026-03-05', '10:00'), at('2026-03-01', '11:00'))).toEqual(at('2026-03-05', '11:00'));
  });

  const ranges: Array<[string, string, string, string, boolean]> = [
    ['2026-03-05', '10:00', '2026-03-05', '10:00', false],
    ['2026-03-05', '10:00', '2026-03-06', '10:00', true],
    ['2026-03-05', '10:00', '2026-03-06', '10:01', false],
    ['2026-03-05', '10:00', '2026-03-05', '10:01', true],
  ];
  it.each(ranges)('%s %s – %s %s valid %s', (d1, t1, d2, t2, ok) => {
    expect(isValidRange(at(d1, t1), at(d2, t2))).toBe(ok);
  });
});

describe('form edits', () => {
  const base = draft(at('2026-03-05', '09:00'), at('2026-03-05', '10:30'));

  it('changing the date keeps both clock times', () => {
    const d = withDate(base, '2026-02-10');
    expect(d.start).toEqual(at('2026-02-10', '09:00'));
    expect(d.end).toEqual(at('2026-02-10', '10:30'));
  });

  it('a new start time keeps the end clock time', () => {
    const d = withStartTime(base, '11:00');
    expect(d.start).toEqual(at('2026-03-05', '11:00'));
    expect(d.end).toEqual(at('2026-03-06', '10:30'));
  });

  it('an unreadable value leaves the draft as it was', () => {
    expect(withStartTime(base, 'xx')).toBe(base);
    expect(withDate(base, '5.3.2026')).toBe(base);
  });
});

describe('issues', () => {
  const now = at('2026-03-05', '12:00').getTime();
  const cases: Array<[string, Partial<EntryDraft>, boolean, string[]]> = [
    ['complete', {}, false, []],
    ['blank description', { description: '  ' }, false, ['description']],
    ['project without client', { clientId: '' }, false, ['project']],
    ['zero span', { end: at('2026-03-05', '09:00') }, false, ['range']],
    ['start in the future', { start: at('2026-03-05', '13:00'), end: at('2026-03-05', '14:00') }, false, ['future']],
    ['all, in order', { description: '', projectId: '', end: at('2026-03-05', '09:00'), start: at('2026-03-05', '09:00') }, false, ['description', 'project', 'range']],
    ['running: only project and future', { description: '', projectId: '', start: at('2026-03-05', '13:00') }, true, ['project', 'future']],
  ];
  it.each(cases)('%s', (_name, over, running, expected) => {
    expect(issuesOf(draft(at('2026-03-05', '09:00'), at('2026-03-05', '10:00'), over), now, running)).toEqual(expected);
  });
});

describe('drafts and payloads', () => {
  it('the fresh draft opened at 14:37 runs from 13:35 to 14:35', () => {
    const d = freshDraft(at('2026-03-05', '14:37').getTime() + 42_000);
    expect(d.start).toEqual(at('2026-03-05', '13:35'));
    expect(d.end).toEqual(at('2026-03-05', '14:35'));
    expect(d.billable).toBe(true);
  });

  it('a stored entry without end gets one hour; null texts become empty', () => {
    const entry = { clientId: null, projectId: null, description: null, notes: null, billable: false, startTime: '2026-03-05T09:00:00.000Z', endTime: null } as unknown as EntryView;
    const d = draftFromEntry(entry, 0);
    expect(d.end.getTime() - d.start.getTime()).toBe(3_600_000);
    expect(d).toMatchObject({ clientId: '', projectId: '', description: '', notes: '' });
  });

  it('payloads carry ISO texts with milliseconds and notes null when blank', () => {
    const d = draft(at('2026-03-05', '22:00'), at('2026-03-05', '01:00'), { notes: '  ' });
    const update = updatePayload(d, true);
    expect(update.startTime).toBe(at('2026-03-05', '22:00').toISOString());
    expect(update.endTime).toBe(at('2026-03-06', '01:00').toISOString());
    expect(update.startTime).toMatch(/\.\d{3}Z$/);
    expect(update).toMatchObject({ notes: null, unlockInvoiced: true });
    expect('unlockInvoiced' in manualPayload(d)).toBe(false);
  });

  it('compares drafts field by field, date-times by instant', () => {
    const a = draft(at('2026-03-05', '09:00'), at('2026-03-05', '10:00'));
    expect(sameDraft(a, { ...a, start: new Date(a.start) })).toBe(true);
    expect(sameDraft(a, { ...a, notes: 'x' })).toBe(false);
  });
});

describe('stop at', () => {
  it('23:50 typed at 00:10 stops yesterday; a time after now goes to the day before', () => {
    const now = at('2026-03-06', '00:10').getTime();
    expect(resolveStopAt('23:50', now)).toEqual(at('2026-03-05', '23:50'));
    expect(resolveStopAt('00:05', now)).toEqual(at('2026-03-06', '00:05'));
    expect(resolveStopAt('nope', now)).toBeNull();
  });
});

describe('invoices', () => {
  it('names and links', () => {
    expect(invoiceName('  March  ', 'zarvo:ranvo/invoice/x')).toBe('March');
    expect(invoiceName('', 'zarvo:ranvo/invoice/R-12')).toBe('ranvo/invoice/R-12');
    expect(invoiceName(null, 'a:b:')).toBe('a:b:');
    expect(invoiceLink('zarvo:ranvo/invoice/R-12')).toBe('ranvo://invoice?id=R-12');
    expect(invoiceLink('zarvo:ranvo/invoice/bad id')).toBeNull();
    expect(invoiceLink('other:1')).toBeNull();
  });
});

describe('deletion store', () => {
  function setup(fail = false) {
    setLanguage('en');
    vi.useFakeTimers();
    const deleted: Array<[string, boolean]> = [];
    const toasts: Array<{ message: string; options?: { undo?: () => void; onexpire?: () => void; durationMs?: number } }> = [];
    let current: (typeof toasts)[number] | null = null;
    const ui = {
      toast: (message: string | (() => string), options?: (typeof toasts)[number]['options']) => {
        const previous = current;
        current = { message: typeof message === 'function' ? message() : message, options };
        toasts.push(current);
        previous?.options?.onexpire?.();
        if (options?.durationMs) setTimeout(() => current?.options?.onexpire?.(), options.durationMs);
        return toasts.length;
      },
      confirm: vi.fn(async () => true),
    };
    const store = new EntryDeletions({
      commands: { deleteEntry: async (id, unlock) => { if (fail) throw 'locked'; deleted.push([id, unlock ?? false]); } },
      ui,
    });
    return { store, deleted, toasts, ui, current: () => current };
  }
  const entry = (id: string, over: Partial<DeletableEntry> = {}): DeletableEntry => ({
    id, description: ` Task ${id} `, isInvoiced: false, isRunning: false, durationMinutes: 30, ...over,
  });

  it('hides the entry for 8 s, then deletes it', async () => {
    const { store, deleted, toasts } = setup();
    expect(store.one(entry('a'))).toBe(true);
    expect(store.hidden.has('a')).toBe(true);
    expect(toasts[0]!.message).toBe('Entry “Task a” deleted');
    await vi.advanceTimersByTimeAsync(UNDO_MS - 1);
    expect(deleted).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(deleted).toEqual([['a', false]]);
    expect(store.hidden.has('a')).toBe(false);
    vi.useRealTimers();
  });

  it('a second deletion within 8 s sends the first at once; undo restores only the second', async () => {
    const { store, deleted, current } = setup();
    store.one(entry('a'));
    store.one(entry('b'));
    await vi.advanceTimersByTimeAsync(0);
    expect(deleted).toEqual([['a', false]]);
    current()!.options!.undo!();
    expect(store.hidden.has('b')).toBe(false);
    await vi.advanceTimersByTimeAsync(UNDO_MS);
    expect(deleted).toEqual([['a', false]]);
    vi.useRealTimers();
  });

  it('leaves running and locked invoiced entries alone; an unlocked invoiced entry is deleted with the unlock', async () => {
    const { store, deleted } = setup();
    expect(store.one(entry('r', { isRunning: true }))).toBe(false);
    expect(store.one(entry('i', { isInvoiced: true }))).toBe(false);
    expect(store.one(entry('u', { isInvoiced: true }), { unlockInvoiced: true })).toBe(true);
    await vi.advanceTimersByTimeAsync(UNDO_MS);
    expect(deleted).toEqual([['u', true]]);
    vi.useRealTimers();
  });

  it('flush at unload sends the waiting deletion exactly once', async () => {
    const { store, deleted } = setup();
    store.one(entry('a'));
    store.flush();
    await vi.advanceTimersByTimeAsync(UNDO_MS);
    expect(deleted).toEqual([['a', false]]);
    vi.useRealTimers();
  });

  it('a failed deletion shows its toast and the entry comes back', async () => {
    const { store, toasts } = setup(true);
    store.one(entry('a', { description: '  ' }));
    expect(toasts[0]!.message).toBe('Entry “Entry” deleted');
    await vi.advanceTimersByTimeAsync(UNDO_MS);
    expect(toasts.at(-1)!.message).toBe('Deleting failed: locked');
    expect(store.hidden.size).toBe(0);
    vi.useRealTimers();
  });

  it('many: confirms with counts and kept entries, reports partial failures', async () => {
    const { store, ui, toasts, deleted } = setup();
    vi.useRealTimers();
    expect(await store.many([entry('a'), entry('b', { durationMinutes: 45 }), entry('c', { isRunning: true })])).toBe(true);
    expect(ui.confirm).toHaveBeenCalledWith(expect.objectContaining({
      title: 'Delete 2 entries?',
      message: '01:15 of tracked time disappears from every report. 1 invoiced or running entry stays.',
      confirmLabel: 'Delete 2 entries',
      tone: 'destructive',
    }));
    expect(deleted.map((d) => d[0])).toEqual(['a', 'b']);
    expect(toasts.at(-1)!.message).toBe('2 entries deleted.');
    expect(await store.many([entry('x', { isInvoiced: true })])).toBe(false);
    expect(toasts.at(-1)!.message).toBe('Invoiced and running entries are not deleted.');
  });
});

describe('manual entry starting draft', async () => {
  const { startingDraft } = await import('./manualDraft');
  const c = (id: string, isActive = true) => ({ id, name: id, color: null, currencyCode: null, hourlyRate: 0, isActive });
  const p = (id: string, clientId: string, isActive = true) => ({ id, clientId, name: id, hourlyRate: 0, billableDefault: true, isActive });
  const now = combine('2026-03-05', '14:37')!.getTime();

  it('with a single client project in the catalogue, that project is chosen', () => {
    const d = startingDraft(null, { clients: [c('a'), c('TAVO-INTERNAL')], projects: [p('x', 'a'), p('i', 'TAVO-INTERNAL')] }, now);
    expect(d).toMatchObject({ projectId: 'x', clientId: 'a' });
  });

  it('two projects, or one of an inactive client, leave it empty; a given project stays', () => {
    expect(startingDraft(null, { clients: [c('a')], projects: [p('x', 'a'), p('y', 'a')] }, now).projectId).toBe('');
    expect(startingDraft(null, { clients: [c('a', false)], projects: [p('x', 'a')] }, now).projectId).toBe('');
    const initial = { ...freshDraft(now), projectId: 'y', clientId: 'a' };
    expect(startingDraft(initial, { clients: [c('a')], projects: [p('x', 'a')] }, now).projectId).toBe('y');
  });
});

describe('billed minutes of the amount hint', () => {
  const client = (incrementMinutes: number | null, mode: string | null = null) =>
    ({ id: 'c', name: 'C', color: null, currencyCode: null, hourlyRate: 80, isActive: true, roundingIncrementMinutes: incrementMinutes, roundingMode: mode }) as Client;
  const project = (incrementMinutes: number | null, mode: string | null = null) =>
    ({ id: 'p', clientId: 'c', name: 'P', hourlyRate: 0, billableDefault: true, isActive: true, roundingIncrementMinutes: incrementMinutes, roundingMode: mode }) as Project;
  const byMinute = defaultRule({ defaultCurrencyCode: null, defaultRoundingIncrementMinutes: 1, defaultRoundingMode: 'nearest' });
  const quarterUp = defaultRule({ defaultCurrencyCode: null, defaultRoundingIncrementMinutes: 15, defaultRoundingMode: 'up' });
  const cases: Array<[string, number, Project | null, Client | null, RoundingRule, number]> = [
    ['the client rounds 7 minutes up to 15', 7, project(null), client(15, 'up'), byMinute, 15],
    ['the client rounds 7 minutes to the nearest 15', 7, project(null), client(15, 'nearest'), byMinute, 0],
    ['8 minutes to the nearest 15', 8, project(null), client(15, 'nearest'), byMinute, 15],
    ['the client rounds 29 minutes down to 15', 29, null, client(15, 'down'), byMinute, 15],
    ["the project's rule wins over the client's", 7, project(30, 'up'), client(15, 'up'), byMinute, 30],
    ["a rule without mode takes the default's mode", 7, project(null), client(15), quarterUp, 15],
    ['without rules of their own the default applies', 7, project(null), client(null), quarterUp, 15],
    ['an increment of 1 bills the minutes as they are', 7, project(null), client(1, 'up'), quarterUp, 7],
    ['no minutes bill nothing', 0, project(null), client(15, 'up'), byMinute, 0],
    ['no settings bill by the minute', 7, null, null, defaultRule(null), 7],
  ];
  it.each(cases)('%s', (_name, minutes, p, c, fallback, expected) => {
    expect(billedMinutes(minutes, effectiveRule(p, c, fallback))).toBe(expected);
  });
});
