import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLanguage, setLocalePreferences, type Language } from '../../../kit/i18n/locale.svelte';
import {
  ageShares, ageText, axisLabel, billingTabLabel, budgetMeta, budgetMeter, budgetNumbers, budgetsTabLabel, bucketDate,
  bucketEntriesLabel, chartMax, comparisonCurrency, customRangeText, daysSince, entriesPreset, granularityOf, kpiTiles,
  meterWidths, oldestOpen, openTotals, percent, previousLabel, previousRange, rangeBounds, rangeForUnit, rangeName,
  reportQuery, rhythmMix, rhythmScale, rowRate, signedRound, type ReportRange,
} from './reportModel';
import type { OpenClientRow, ReportBudgetRow, ReportKpis } from './report';

const TAGS: Record<Language, string> = { de: 'de-DE', en: 'en-US' };
function speak(lang: Language): void {
  setLanguage(lang);
  setLocalePreferences(TAGS[lang], 1, 'h23');
}
const plain = (s: string) => s.replace(/[\u00a0\u202f]/g, ' ');

const d = (y: number, m: number, day: number) => ({ y, m, d: day });
const month = (year: number, index: number): ReportRange => ({ kind: 'period', period: { unit: 'month', year, index } });
const custom = (start: string, end: string): ReportRange => ({ kind: 'custom', start, end });

beforeEach(() => speak('en'));
afterEach(() => speak('en'));

describe('ranges and the query', () => {
  it('15 March asks for 1–31 March, compares with February and charts days', () => {
    for (const [year, febEnd] of [[2026, '2026-02-28'], [2028, '2028-02-29']] as const) {
      expect(reportQuery(month(year, 3), '')).toEqual({
        period: 'custom', customStart: `${year}-03-01`, customEnd: `${year}-03-31`,
        compareStart: `${year}-02-01`, compareEnd: febEnd, granularity: 'day', clientId: null,
      });
    }
  });

  const cases: Array<[string, ReportRange, string, string, string | null, string | null, string]> = [
    ['Q1 compares with Q4 before and charts weeks', { kind: 'period', period: { unit: 'quarter', year: 2026, index: 1 } }, '2026-01-01', '2026-03-31', '2025-10-01', '2025-12-31', 'week'],
    ['a year compares with the year before and charts months', { kind: 'period', period: { unit: 'year', year: 2026, index: 1 } }, '2026-01-01', '2026-12-31', '2025-01-01', '2025-12-31', 'month'],
    ['ISO week 1 of 2026 starts on 29 December', { kind: 'period', period: { unit: 'week', year: 2026, index: 1 } }, '2025-12-29', '2026-01-04', '2025-12-22', '2025-12-28', 'day'],
    ['10 to 19 May compares with 30 April to 9 May', custom('2026-05-10', '2026-05-19'), '2026-05-10', '2026-05-19', '2026-04-30', '2026-05-09', 'day'],
    ['62 days chart days', custom('2026-01-01', '2026-03-03'), '2026-01-01', '2026-03-03', '2025-10-31', '2025-12-31', 'day'],
    ['63 days chart weeks', custom('2026-01-01', '2026-03-04'), '2026-01-01', '2026-03-04', '2025-10-30', '2025-12-31', 'week'],
    ['401 days chart months', custom('2025-01-01', '2026-02-05'), '2025-01-01', '2026-02-05', '2023-11-27', '2024-12-31', 'month'],
    ['an end before the start is the start day alone', custom('2026-05-10', '2026-05-02'), '2026-05-10', '2026-05-10', '2026-05-09', '2026-05-09', 'day'],
    ['January of the year 1 has no previous period', month(1, 1), '0001-01-01', '0001-01-31', null, null, 'day'],
  ];
  it.each(cases)('%s', (_name, range, start, end, cStart, cEnd, granularity) => {
    const q = reportQuery(range, 'acme');
    expect([q.customStart, q.customEnd, q.compareStart, q.compareEnd, q.granularity, q.clientId]).toEqual([start, end, cStart, cEnd, granularity, 'acme']);
  });

  it('granularity and previous range of a custom range count its days', () => {
    expect(granularityOf(custom('2026-01-01', '2027-02-05'))).toBe('month');
    expect(previousRange(custom('2026-03-05', '2026-03-05'))).toEqual(custom('2026-03-04', '2026-03-04'));
  });

  it('choosing a unit takes the period that holds the first day; custom keeps the bounds', () => {
    const march = month(2026, 3);
    const today = d(2026, 3, 15);
    expect(rangeForUnit(march, 'week', today)).toEqual({ kind: 'period', period: { unit: 'week', year: 2026, index: 9 } });
    expect(rangeBounds(rangeForUnit(march, 'week', today))).toEqual({ start: d(2026, 2, 23), end: d(2026, 3, 1) });
    expect(rangeForUnit(march, 'quarter', today)).toEqual({ kind: 'period', period: { unit: 'quarter', year: 2026, index: 1 } });
    expect(rangeForUnit(march, 'custom', today)).toEqual(custom('2026-03-01', '2026-03-31'));
    expect(rangeForUnit(custom('2026-05-10', '2026-05-19'), 'year', today)).toEqual({ kind: 'period', period: { unit: 'year', year: 2026, index: 1 } });
  });

  it('the Entries preset is the first whose bounds equal the range, else all time', () => {
    const today = d(2026, 3, 5);
    expect(entriesPreset(month(2026, 3), today)).toBe('thisMonth');
    expect(entriesPreset(month(2026, 2), today)).toBe('lastMonth');
    expect(entriesPreset({ kind: 'period', period: { unit: 'week', year: 2026, index: 10 } }, today)).toBe('thisWeek');
    expect(entriesPreset(custom('2026-02-23', '2026-03-01'), today)).toBe('lastWeek');
    expect(entriesPreset({ kind: 'period', period: { unit: 'year', year: 2026, index: 1 } }, today)).toBe('thisYear');
    expect(entriesPreset(month(2026, 1), today)).toBe('allTime');
  });
});

describe('numbers', () => {
  it.each([
    [1, 3, 33], [2, 3, 67], [1, 8, 13], [5, 0, 0], [5, -1, 0], [-1, 8, -13],
  ])('percent of %d in %d is %d', (part, whole, expected) => expect(percent(part, whole)).toBe(expected));

  it('signed rounding rounds halves away from zero', () => {
    expect([signedRound(2.5), signedRound(-2.5), signedRound(-0.4), signedRound(0.5)]).toEqual([3, -3, 0, 1]);
  });

  it('row rates divide the earnings by the billable hours, or show a dash', () => {
    expect(plain(rowRate(300, 120, 'EUR'))).toBe('€150.00');
    expect(rowRate(300, 0, 'EUR')).toBe('—');
  });
});

const kpis = (over: Partial<ReportKpis> = {}): ReportKpis => ({
  totalMinutes: 600, billableMinutes: 480, earningsByCurrency: [{ code: 'EUR', amount: 800 }], billableShare: 0.8, effectiveRate: 100, ...over,
});

describe('key figure tiles', () => {
  const notes = (current: ReportKpis, previous: ReportKpis | null, prev = 'Feb') => kpiTiles(current, previous, prev).map((t) => (t.note ? plain(t.note) : null));

  it.each([
    ['en', 'Feb 8:00 · +2:00', 'Feb €400.00 · +100 %', 'Feb 50 % · +30 percentage points', 'Revenue ÷ billable hours · Feb €80.00'],
    ['de', 'Feb 8:00 · +2:00', 'Feb 400,00 € · +100 %', 'Feb 50 % · +30 Prozentpunkte', 'Umsatz ÷ abrechenbare Stunden · Feb 80,00 €'],
  ] as const)('comparisons in %s', (lang, time, revenue, share, rate) => {
    speak(lang);
    const before = kpis({ totalMinutes: 480, billableShare: 0.5, earningsByCurrency: [{ code: 'EUR', amount: 400 }], effectiveRate: 80 });
    expect(notes(kpis(), before)).toEqual([time, revenue, share, rate]);
  });

  it('equal figures show ± and the same-points text; fewer show the minus sign', () => {
    expect(notes(kpis(), kpis())).toEqual(['Feb 10:00 · ±0:00', 'Feb €800.00 · ±0 %', 'Feb 80 % · ±0 percentage points', 'Revenue ÷ billable hours · Feb €100.00']);
    const more = kpis({ totalMinutes: 700, billableShare: 0.9, earningsByCurrency: [{ code: 'EUR', amount: 1000 }] });
    expect(notes(kpis(), more).slice(0, 3)).toEqual(['Feb 11:40 · −1:40', 'Feb €1,000.00 · −20 %', 'Feb 90 % · −10 percentage points']);
  });

  it('a previous period without time gives no notes but the rate explanation', () => {
    expect(notes(kpis(), kpis({ totalMinutes: 0 }))).toEqual([null, null, null, 'Revenue ÷ billable hours']);
    expect(notes(kpis(), null)).toEqual([null, null, null, 'Revenue ÷ billable hours']);
  });

  it('revenue: two currencies or no earnings before give no note; none now and euros before give −100 %', () => {
    const two = kpis({ earningsByCurrency: [{ code: 'EUR', amount: 800 }, { code: 'NOK', amount: 90 }], effectiveRate: null });
    expect(comparisonCurrency(two, kpis())).toBeNull();
    expect(notes(two, kpis())[1]).toBeNull();
    expect(notes(kpis(), kpis({ earningsByCurrency: [], effectiveRate: null }))[1]).toBeNull();
    const none = kpis({ earningsByCurrency: [], effectiveRate: null, billableMinutes: 0, billableShare: 0 });
    expect(notes(none, kpis())[1]).toBe('Feb €800.00 · −100 %');
    const tiles = kpiTiles(none, kpis(), 'Feb');
    expect([tiles[1]!.value, tiles[3]!.value]).toEqual(['—', '—']);
  });

  it('values: H:MM, money joined by a dot, the share and the rate in the first currency', () => {
    const two = kpis({ earningsByCurrency: [{ code: 'EUR', amount: 800 }, { code: 'NOK', amount: 90 }], billableShare: 0.805 });
    expect(kpiTiles(two, null, 'x').map((t) => plain(t.value))).toEqual(['10:00', '€800.00 · NOK 90.00', '81 %', '€100.00']);
  });
});

describe('labels', () => {
  it.each([
    ['en', 'Feb', 'Wk 9', 'Q4', '2025', 'before', 'March 2026', 'Q1 2026', 'Week 10 2026', 'Mar 2, 2026 – Mar 4, 2026', 'Mar 2, 2026'],
    ['de', 'Feb', 'KW 9', 'Q4', '2025', 'davor', 'März 2026', 'Q1 2026', 'KW 10 2026', '2. März 2026 – 4. März 2026', '2. März 2026'],
  ] as const)('%s', (lang, m, w, q, y, before, monthName, quarterName, weekName, customName, oneDay) => {
    speak(lang);
    const week: ReportRange = { kind: 'period', period: { unit: 'week', year: 2026, index: 10 } };
    const quarter: ReportRange = { kind: 'period', period: { unit: 'quarter', year: 2026, index: 1 } };
    const year: ReportRange = { kind: 'period', period: { unit: 'year', year: 2026, index: 1 } };
    expect([previousLabel(month(2026, 3)), previousLabel(week), previousLabel(quarter), previousLabel(year), previousLabel(custom('2026-03-02', '2026-03-04'))]).toEqual([m, w, q, y, before]);
    expect([rangeName(month(2026, 3)), rangeName(quarter), rangeName(week), rangeName(year)]).toEqual([monthName, quarterName, weekName, '2026']);
    expect(customRangeText(rangeBounds(custom('2026-03-02', '2026-03-04')))).toBe(customName);
    expect(customRangeText(rangeBounds(custom('2026-03-02', '2026-03-02')))).toBe(oneDay);
  });

  it.each([
    ['en', 'day', 'Tue, Mar 3', '3', 'Tuesday, March 3, 2026'],
    ['en', 'week', 'Mar 2', '3/2', 'Week of Mar 2, 2026'],
    ['en', 'month', 'Mar 2026', 'Mar', 'March 2026'],
    ['de', 'day', 'Di., 3. März', '3', 'Dienstag, 3. März 2026'],
    ['de', 'week', '2. März', '2.3.', 'Woche ab 2. März 2026'],
    ['de', 'month', 'März 2026', 'Mär', 'März 2026'],
  ] as const)('chart bucket texts in %s by %s', (lang, g, date, axis, entries) => {
    speak(lang);
    const start = g === 'week' ? '2026-03-02T00:00:00' : g === 'month' ? '2026-03-01T00:00:00' : '2026-03-03T00:00:00';
    expect([bucketDate(start, g), axisLabel(start, g), bucketEntriesLabel(start, g)]).toEqual([date, axis, entries]);
  });
});

const open = (over: Partial<OpenClientRow>): OpenClientRow => ({
  clientId: 'a', openMinutes: 60, currencyCode: 'EUR', amount: 100, oldestStart: '2026-03-01T09:00:00', under30: 100, days30to60: 0, over60: 0, ...over,
});

describe('billing', () => {
  it('open totals group by currency, largest first, with their minutes', () => {
    const rows = [open({ amount: 100 }), open({ clientId: 'b', currencyCode: 'NOK', amount: 900, openMinutes: 30 }), open({ clientId: 'c', amount: 50, openMinutes: 15 })];
    expect(openTotals(rows)).toEqual([{ code: 'NOK', amount: 900, minutes: 30 }, { code: 'EUR', amount: 150, minutes: 75 }]);
    expect(plain(billingTabLabel(rows))).toBe('Billing · NOK 900.00 · €150.00 open');
    expect(billingTabLabel([])).toBe('Billing');
  });

  it('the oldest row and the days since its start', () => {
    const rows = [open({ oldestStart: '2026-02-01T09:00:00' }), open({ clientId: 'b', oldestStart: '2025-12-30T23:30:00' })];
    expect(oldestOpen(rows)?.clientId).toBe('b');
    expect(daysSince('2026-03-04T23:59:00', new Date(2026, 2, 5, 0, 1).getTime())).toBe(1);
    expect(daysSince('2026-03-06T10:00:00', new Date(2026, 2, 5, 12).getTime())).toBe(0);
  });

  it.each([
    ['en', [100, 0, 0], [100, 0, 0], 'all under 30 days'],
    ['en', [1, 1, 1], [33, 34, 33], '33 % under 30 days · 34 % 30–60 days · 33 % over 60 days'],
    ['en', [0, 0, 5], [0, 0, 100], 'all over 60 days'],
    ['de', [60, 0, 40], [60, 0, 40], '60 % unter 30 Tagen · 40 % über 60 Tage'],
    ['de', [0, 3, 0], [0, 100, 0], 'alles 30–60 Tage'],
  ] as const)('age shares in %s of %j', (lang, amounts, shares, text) => {
    speak(lang);
    const s = ageShares({ under30: amounts[0], days30to60: amounts[1], over60: amounts[2] });
    expect(s).toEqual(shares);
    expect(ageText(s)).toBe(text);
  });

  it('a row without amounts has no shares', () => {
    expect(ageShares({ under30: 0, days30to60: 0, over60: 0 })).toBeNull();
    expect(ageText(null)).toBe('');
  });
});

const budget = (over: Partial<ReportBudgetRow>): ReportBudgetRow => ({
  projectId: 'p', projectName: 'Web', clientName: 'Acme', currencyCode: 'EUR', budgetType: 'hours', consumed: 750, limit: 600, fraction: 1.25, paceFraction: null,
  state: 'over', runway: null, dailyAverage: 95.7, ...over,
});

describe('budgets and meters', () => {
  it('meter parts take their share of the larger of sum and scale; bad values count as 0', () => {
    expect(meterWidths([{ value: 30, pattern: 'solid' }], 120)).toEqual([0.25]);
    expect(meterWidths([{ value: 30, pattern: 'solid' }, { value: 90, pattern: 'hatch' }], 60)).toEqual([0.25, 0.75]);
    expect(meterWidths([{ value: -5, pattern: 'solid' }, { value: Number.NaN, pattern: 'hatch' }], 0)).toEqual([0, 0]);
  });

  it.each([
    ['en', budget({}), '12:30 / 10:00', 'Over budget: 12:30 / 10:00', 'Avg 01:35 per day (last 14 days)'],
    ['de', budget({}), '12:30 / 10:00', 'Budget überschritten: 12:30 / 10:00', 'Ø 01:35 pro Tag (letzte 14 Tage)'],
    ['en', budget({ budgetType: 'money', consumed: 400, limit: 1000, state: 'onTrack', dailyAverage: 20, runway: '2026-04-04T10:00:00' }), '€400.00 / €1,000.00', 'On track: €400.00 / €1,000.00', 'Avg €20.00 per day (last 14 days) · At this pace the budget lasts until ≈ Apr 4, 2026'],
  ] as const)('budget texts in %s', (lang, row, numbers, label, meta) => {
    speak(lang);
    expect(plain(budgetNumbers(row))).toBe(numbers);
    expect(plain(budgetMeter(row).label)).toBe(label);
    expect(plain(budgetMeta(row))).toBe(meta);
  });

  it('the budget meter fills to the limit and hatches the excess', () => {
    const m = budgetMeter(budget({}));
    expect(m.parts.map((p) => [p.pattern, p.value])).toEqual([['solid', 600], ['hatch', 150]]);
    expect(meterWidths(m.parts, m.scale)).toEqual([0.8, 0.2]);
    const under = budgetMeter(budget({ consumed: 300 }));
    expect(meterWidths(under.parts, under.scale)).toEqual([0.5, 0]);
  });

  it('the budgets tab counts the rows that are not on track', () => {
    expect(budgetsTabLabel([budget({}), budget({ projectId: 'q', state: 'tight' }), budget({ projectId: 'r', state: 'onTrack' })])).toBe('Budgets ⚠ 2');
    expect(budgetsTabLabel([budget({ state: 'onTrack' })])).toBe('Budgets');
  });
});

describe('chart and rhythm scales', () => {
  it('the chart scale is the tallest stacked bucket, at least 1 and the average', () => {
    expect(chartMax([{ billableMinutes: 90, internalMinutes: 30 }, { billableMinutes: 100, internalMinutes: 0 }])).toBe(120);
    expect(chartMax([], 0)).toBe(1);
    expect(chartMax([{ billableMinutes: 10, internalMinutes: 0 }], 40)).toBe(40);
  });

  const grid = (cells: Array<[number, number, number]>) => {
    const rows = Array.from({ length: 7 }, () => Array.from({ length: 24 }, () => 0));
    for (const [day, hour, v] of cells) rows[day]![hour] = v;
    return rows;
  };

  it('the rhythm is hidden when all time lies before 6:00 or after 22:59', () => {
    expect(rhythmScale(grid([[0, 5, 60], [3, 23, 40]]))).toEqual({ max: 1, shown: false });
    expect(rhythmScale(grid([[0, 5, 60], [3, 22, 40], [6, 6, 20]]))).toEqual({ max: 40, shown: true });
  });

  it('cells mix the accent from 14 % to 100 %; 0 takes the side surface', () => {
    expect(rhythmMix(0, 40)).toBeNull();
    expect(rhythmMix(40, 40)).toBeCloseTo(100);
    expect(rhythmMix(20, 40)).toBeCloseTo(57);
  });
});

describe('loading the report', () => {
  const report = (total: number) => ({ kpis: kpis({ totalMinutes: total }) }) as unknown as import('./report').Report;

  it('only the latest request counts; a failure sets the flag until a later load succeeds', async () => {
    const pending: Array<{ query: { customStart: string }; ok: (r: import('./report').Report) => void; fail: (e: unknown) => void }> = [];
    const { ReportsState } = await import('./reports.svelte');
    const state = new ReportsState(d(2026, 3, 15), (query) => new Promise((ok, fail) => pending.push({ query, ok, fail })));
    expect(state.query.customStart).toBe('2026-03-01');
    const first = state.load();
    const second = state.load();
    pending[1]!.ok(report(2));
    pending[0]!.ok(report(1));
    await Promise.all([first, second]);
    expect(state.report?.kpis.totalMinutes).toBe(2);

    const warn = console.warn;
    console.warn = () => undefined;
    try {
      const failing = state.load();
      pending[2]!.fail('database is locked');
      await failing;
    } finally {
      console.warn = warn;
    }
    expect([state.failed, state.report?.kpis.totalMinutes]).toEqual([true, 2]);
    const again = state.load();
    pending[3]!.ok(report(3));
    await again;
    expect([state.failed, state.report?.kpis.totalMinutes]).toEqual([false, 3]);
  });

  it('the custom unit keeps the bounds and opens the popover; another unit closes it', async () => {
    const { ReportsState } = await import('./reports.svelte');
    const state = new ReportsState(d(2026, 3, 15), () => new Promise(() => undefined));
    state.setUnit('custom', d(2026, 3, 15));
    expect([state.range, state.customOpen]).toEqual([custom('2026-03-01', '2026-03-31'), true]);
    state.setUnit('week', d(2026, 3, 15));
    expect([state.query.customStart, state.customOpen]).toEqual(['2026-02-23', false]);
  });

  it('one export at a time; the outcome of the last is kept', async () => {
    const { ReportsState } = await import('./reports.svelte');
    const state = new ReportsState(d(2026, 3, 15), () => new Promise(() => undefined));
    let finish: (o: 'saved') => void = () => undefined;
    const running = state.runExport('csv', () => new Promise((done) => (finish = done)));
    let second = false;
    await state.runExport('pdf:a', async () => {
      second = true;
      return 'failed';
    });
    expect([state.exporting, second]).toEqual(['csv', false]);
    finish('saved');
    await running;
    expect([state.exporting, state.lastExport]).toEqual([null, 'saved']);
  });
});
