import { afterEach, describe, expect, it, vi } from 'vitest';
import type { EntryView } from '../../../bridge/types';
import { setLanguage } from '../../../kit/i18n/locale.svelte';
import { fittingChips, moreLabel } from '../chipRow';
import { moveToProject, setBillable } from './batch';
import {
  appliedFilter, batchToast, chipCounts, dayGroups, dayKind, effectiveBucket, effectivePeriod, filterRows, parallelIds, readSavedFilter,
  sameAsSaved, savedFilterInput, shownChips, statusOf, undeletableReason, updateFrom,
} from './entriesModel';
import { layoutOf, scrollToShow, visibleRange, DAY_HEIGHT, ROW_HEIGHT } from './listLayout';

const local = (d: number, h: number, m = 0) => new Date(2026, 2, d, h, m).toISOString();
let n = 0;
const row = (over: Partial<EntryView> = {}): EntryView => ({
  id: `e${++n}`, description: 'Work', notes: null, clientId: 'c1', clientName: 'Acme', clientColor: null, projectId: 'p1',
  projectName: 'Web', startTime: local(5, 9), endTime: local(5, 10), durationMinutes: 60, isRunning: false, isManual: false,
  billable: true, origin: 'timer', peluMeetingUuid: null, invoiceRef: null, invoiceTitle: null, isInvoiced: false,
  draftInvoiceRef: null, earnings: 0, currencyCode: 'EUR', isIgnored: false, ...over,
});

afterEach(() => setLanguage('en'));

describe('chips', () => {
  const rows = [
    row(),
    row({ isInvoiced: true }),
    row({ clientId: 'TAVO-INTERNAL', billable: false }),
    row({ projectId: null, origin: 'pelu' }),
    row({ projectId: null, isIgnored: true }),
  ];
  it('counts per chip; an entry may count in several', () => {
    expect(chipCounts(rows)).toEqual({ all: 5, open: 1, internal: 1, pelu: 1, unassigned: 1 });
  });
  const shownCases: Array<[boolean, string, string[]]> = [
    [true, 'all', ['all', 'open', 'internal', 'pelu', 'unassigned']],
    [false, 'all', ['all', 'open', 'internal', 'unassigned']],
  ];
  it.each(shownCases)('pelu installed %s, current %s', (pelu, current, shown) => {
    expect(shownChips(chipCounts(rows), current as never, pelu)).toEqual(shown);
  });
  it('the current chip shows even at 0', () => {
    expect(shownChips(chipCounts([row()]), 'unassigned', false)).toEqual(['all', 'open', 'internal', 'unassigned']);
  });
  it('fitting: all when they fit, else room for the more button, at least one', () => {
    expect(fittingChips([50, 50, 50], 162)).toBe(3);
    expect(fittingChips([50, 50, 50], 161)).toBe(1);
    expect(fittingChips([50, 50, 50], 250)).toBe(3);
    expect(fittingChips([50, 50, 50, 50], 218)).toBe(4);
    expect(fittingChips([50, 50, 50, 50], 210)).toBe(2);
    expect(fittingChips([300], 100)).toBe(1);
    const hidden = [{ id: 'pelu', label: 'From pelu', count: 2 }, { id: 'unassigned', label: 'No project', count: 1 }];
    expect(moreLabel(hidden, 'all')).toBe('+2');
    expect(moreLabel(hidden, 'unassigned')).toBe('No project 1');
  });
});

describe('search and filters', () => {
  const rows = [row({ description: 'Logo review', notes: 'with Jana' }), row({ description: 'Release', clientName: 'Nord', clientId: 'c2' })];
  const cases: Array<[string, string, number]> = [
    ['logo', '', 1],
    ['JANA', '', 1],
    ['client:nord release', '', 1],
    ['client:nord', '', 2],
    ['>100 release', '', 1],
    ['nord', 'c1', 0],
    ['', 'c2', 1],
  ];
  it.each(cases)('query %j with client %j', (query, client, count) => {
    expect(filterRows(rows, 'all', client, query)).toHaveLength(count);
  });
  it('a search switches to all time and ignores a bucket', () => {
    const bucket = { start: '2026-03-02', granularity: 'week' as const, label: 'Week 10' };
    expect(effectivePeriod('lastWeek', ' x ')).toBe('allTime');
    expect(effectivePeriod('lastWeek', '  ')).toBe('lastWeek');
    expect(effectiveBucket(bucket, 'x')).toBeNull();
    expect(effectiveBucket(bucket, '')).toBe(bucket);
  });
});

describe('status, days and parallel marks', () => {
  const cases: Array<[Partial<EntryView>, string]> = [
    [{ isRunning: true, projectId: null }, 'running'],
    [{ projectId: null, isIgnored: true }, 'ignored'],
    [{ projectId: null }, 'unassigned'],
    [{ isInvoiced: true, draftInvoiceRef: 'd' }, 'invoiced'],
    [{ draftInvoiceRef: 'd' }, 'draft'],
    [{ clientId: 'tavo-internal' }, 'internal'],
    [{}, 'open'],
    [{ billable: false }, 'nonBillable'],
  ];
  it.each(cases)('%j is %s', (over, status) => {
    expect(statusOf(row(over))).toBe(status);
  });

  it('groups by the local start day (an entry ending next morning stays on its start day), newest first', () => {
    const now = new Date(2026, 2, 5, 12, 0).getTime();
    const late = row({ startTime: local(4, 23), endTime: local(5, 1), durationMinutes: 120, earnings: 50 });
    const running = row({ startTime: local(5, 11), endTime: null, isRunning: true, durationMinutes: 0 });
    const early = row({ startTime: local(5, 8), durationMinutes: 30, earnings: 20, currencyCode: 'USD' });
    const groups = dayGroups([late, early, running], now);
    expect(groups.map((g) => g.rows.map((r) => r.id))).toEqual([[running.id, early.id], [late.id]]);
    expect(groups[0]).toMatchObject({ minutes: 90, runningMinutes: 60, earnings: [{ code: 'USD', amount: 20 }] });
    expect(groups[1]).toMatchObject({ minutes: 120 });
    expect(dayKind(groups[0]!.key, now)).toBe('today');
    expect(dayKind(groups[1]!.key, now)).toBe('yesterday');
  });

  it('parallel: an entry starting before the latest end is marked with the owner of that end; touching ones are not', () => {
    const a = row({ startTime: local(5, 9), endTime: local(5, 12) });
    const b = row({ startTime: local(5, 10), endTime: local(5, 11) });
    const c = row({ startTime: local(5, 12), endTime: local(5, 13) });
    const r = row({ startTime: local(5, 12, 30), endTime: null, isRunning: true });
    expect([...parallelIds([a, b, c, r], new Date(2026, 2, 5, 14).getTime())].sort()).toEqual([a.id, b.id, c.id, r.id].sort());
    expect(parallelIds([a, c], 0).size).toBe(0);
  });
});

describe('saved filters', () => {
  it('reading back: an unknown chip becomes all, a missing client empty', () => {
    expect(readSavedFilter({ id: 'f', name: 'N', chip: 'weird', query: 'x', clientId: null, period: 'lastWeek' })).toEqual({
      id: 'f', name: 'N', chip: 'all', query: 'x', clientId: '', period: 'lastWeek',
    });
    expect(readSavedFilter({ name: 'no id' })).toBeNull();
  });
  it('applying a filter whose client was deleted falls back to all clients', () => {
    const f = { id: 'f', name: 'N', chip: 'open' as const, query: 'q', clientId: 'gone', period: 'lastMonth' as const };
    expect(appliedFilter(f, () => false)).toEqual({ chip: 'open', query: 'q', clientId: '', period: 'lastMonth' });
    expect(appliedFilter(f, (id) => id === 'gone').clientId).toBe('gone');
  });
  it('input trims name and query and sends null for all clients; pressed when equal', () => {
    const state = { chip: 'open' as const, query: ' acme ', clientId: '', period: 'allTime' as const };
    expect(savedFilterInput('  Mine ', state)).toEqual({ name: 'Mine', chip: 'open', query: 'acme', clientId: null, period: 'allTime' });
    expect(sameAsSaved(state, { id: 'f', name: 'Mine', chip: 'open', query: 'acme', clientId: '', period: 'allTime' })).toBe(true);
    expect(sameAsSaved(state, { id: 'f', name: 'Mine', chip: 'open', query: 'acme', clientId: 'c', period: 'allTime' })).toBe(false);
  });
});

describe('batch actions', () => {
  const api = () => ({ assignEntry: vi.fn(async () => undefined), updateEntry: vi.fn(async () => undefined) });

  const toastCases: Array<{ lang: 'en' | 'de'; args: [string, number, number, number]; text: string }> = [
    { lang: 'en', args: ['main.batch.billable.done', 2, 1, 0], text: '2 entries changed. 1 invoiced or running entry was left as it was.' },
    { lang: 'de', args: ['main.batch.billable.done', 2, 1, 0], text: '2 Einträge geändert. 1 abgerechneter oder laufender Eintrag blieb unverändert.' },
    { lang: 'en', args: ['main.batch.project.done', 1, 0, 2], text: '1 entry moved to the project. 2 could not be saved.' },
  ];
  it.each(toastCases)('$lang $args', ({ lang, args, text }) => {
    setLanguage(lang);
    expect(batchToast(...args)).toBe(text);
  });

  it('billable off on three billable rows of which one is invoiced changes two and skips one', async () => {
    const a = api();
    const rows = [row(), row({ isInvoiced: true }), row()];
    const text = await setBillable(a, rows, false, 0);
    expect(a.updateEntry).toHaveBeenCalledTimes(2);
    expect(a.updateEntry.mock.calls.map((c) => (c as unknown[])[0])).toEqual([rows[0]!.id, rows[2]!.id]);
    expect(text).toBe('2 entries changed. 1 invoiced or running entry was left as it was.');
  });

  it('move: assign for rows without a project, update with the project and its client otherwise; failures counted', async () => {
    const a = api();
    a.updateEntry.mockRejectedValueOnce('locked');
    const rows = [row({ projectId: null }), row(), row({ isRunning: true })];
    const catalog = { clients: [], projects: [{ id: 'p9', clientId: 'c9', name: 'X', hourlyRate: 0, billableDefault: true, isActive: true }] };
    const text = await moveToProject(a, rows, 'p9', catalog, 0);
    expect(a.assignEntry).toHaveBeenCalledWith(rows[0]!.id, 'p9');
    expect((a.updateEntry.mock.calls[0] as unknown[])[1]).toMatchObject({ projectId: 'p9', clientId: 'c9', unlockInvoiced: false });
    expect(text).toBe('1 entry moved to the project. 1 invoiced or running entry was left as it was. 1 could not be saved.');
  });

  it('an update from a row: blank notes null, a missing end one hour on, an end before the start moved by days', () => {
    const start = local(5, 22);
    expect(updateFrom(row({ startTime: start, endTime: null, notes: '  ' }), {}, 0)).toMatchObject({
      notes: null, startTime: start, endTime: local(5, 23),
    });
    expect(updateFrom(row({ startTime: start, endTime: local(3, 1) }), { billable: false }, 0)).toMatchObject({ endTime: local(6, 1), billable: false });
  });

  it('deleting only invoiced rows of one invoice says it is locked', () => {
    const inv = { isInvoiced: true, invoiceTitle: 'Invoice 7', invoiceRef: 'zarvo:ranvo/invoice/7' };
    expect(undeletableReason([row(inv), row(inv)])).toBe('Invoiced in Invoice 7 — locked so the invoice stays right.');
    expect(undeletableReason([row(inv), row()])).toBeNull();
  });
});

describe('list windowing', () => {
  const groups = dayGroups(Array.from({ length: 5000 }, (_, i) => row({ startTime: new Date(2026, 2, 5 - Math.floor(i / 50), 8, i % 50).toISOString() })), 0);
  const layout = layoutOf(groups);
  it('lays out days and rows and renders only a window of them', () => {
    expect(layout.rowKeys).toHaveLength(5000);
    expect(layout.total).toBe(100 * DAY_HEIGHT + 5000 * ROW_HEIGHT);
    const range = visibleRange(layout, 100_000, 800);
    expect(range.to - range.from).toBeLessThan(40);
    expect(layout.offsets[range.from]! <= 100_000).toBe(true);
  });
  it('scrolling to show a row moves only when it is outside the view', () => {
    const index = layout.indexOf(layout.rowKeys[100]!)!;
    const top = layout.offsets[index]!;
    expect(scrollToShow(layout, index, top - 10, 800)).toBeNull();
    expect(scrollToShow(layout, index, top + 10, 800)).toBe(top);
    expect(scrollToShow(layout, index, top - 2000, 800)).toBe(top + ROW_HEIGHT - 800);
  });
});
