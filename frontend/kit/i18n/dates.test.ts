import { afterEach, describe, expect, it } from 'vitest';
import {
  addMonths, fromIso, formatDate, isoWeeksInYear, keyboardStep, monthGrid, parseDate, periodBounds,
  periodLabel, periodOf, pickRange, quickRanges, rangeLabel, rangeRole, shiftPeriod, toIso, weekdayNames,
  matchingQuickRange, dateForm, dateFormOf, type PlainDate,
} from './dates';
import { setLanguage, setLocalePreferences, type Language } from './locale.svelte';
import { weekdayDayMonthLong } from './format';

afterEach(() => setLanguage('en'));

const D = (y: number, m: number, d: number): PlainDate => ({ y, m, d });

describe('parse and format', () => {
  const parse: Array<[string, 'de' | 'en', number, PlainDate | null]> = [
    ['29.2.23', 'de', 2026, null],
    ['29.2.24', 'de', 2026, D(2024, 2, 29)],
    ['5.3.', 'de', 2026, D(2026, 3, 5)],
    ['5.3.26', 'de', 2020, D(2026, 3, 5)],
    ['05.03.2026', 'de', 2020, D(2026, 3, 5)],
    ['2026-03-05', 'de', 2020, D(2026, 3, 5)],
    ['5.3', 'de', 2026, null],
    ['2/29', 'en', 2024, D(2024, 2, 29)],
    ['2/29', 'en', 2025, null],
    ['3/5/2026', 'en', 2020, D(2026, 3, 5)],
    ['3/5/26', 'en', 2020, D(2026, 3, 5)],
    ['13/5', 'en', 2026, null],
    ['3.5.', 'en', 2026, null],
    ['2026-02-30', 'en', 2026, null],
  ];
  it.each(parse)('%s (%s, ref %d)', (text, lang, ref, expected) => {
    expect(parseDate(text, ref, lang)).toEqual(expected);
  });

  it('formats per language', () => {
    expect(formatDate(D(2026, 3, 5), 'de')).toBe('05.03.2026');
    expect(formatDate(D(2026, 3, 5), 'en')).toBe('3/5/2026');
  });

  it('ISO form reads the first ten characters', () => {
    expect(fromIso('2026-03-05T10:00:00Z')).toEqual(D(2026, 3, 5));
    expect(toIso(D(7, 1, 2))).toBe('0007-01-02');
  });
});

describe('arithmetic', () => {
  it('adds months with clamping', () => {
    expect(addMonths(D(2026, 1, 31), 1)).toEqual(D(2026, 2, 28));
    expect(addMonths(D(2024, 1, 31), 1)).toEqual(D(2024, 2, 29));
    expect(addMonths(D(2026, 3, 31), -13)).toEqual(D(2025, 2, 28));
  });

  it('month grid starts on the first weekday and covers the month', () => {
    // March 2026 starts on a Sunday.
    const monday = monthGrid(2026, 3, 1);
    expect(monday.length).toBe(6);
    expect(monday[0]![0]!.date).toEqual(D(2026, 2, 23));
    expect(monday[0]![6]).toEqual({ date: D(2026, 3, 1), inMonth: true });
    const sunday = monthGrid(2026, 3, 0);
    expect(sunday.length).toBe(5);
    expect(sunday[0]![0]!.date).toEqual(D(2026, 3, 1));
  });

  const steps: Array<[string, boolean, PlainDate]> = [
    ['ArrowLeft', false, D(2026, 3, 4)],
    ['ArrowDown', false, D(2026, 3, 12)],
    ['Home', false, D(2026, 3, 2)],
    ['End', false, D(2026, 3, 8)],
    ['PageDown', false, D(2026, 4, 5)],
    ['PageUp', true, D(2025, 3, 5)],
  ];
  it.each(steps)('keyboard %s (shift %s)', (key, shiftKey, expected) => {
    expect(keyboardStep(D(2026, 3, 5), { key, shiftKey }, 1)).toEqual(expected);
  });

  it('keyboard steps are clamped to the allowed range', () => {
    expect(keyboardStep(D(2026, 3, 5), { key: 'ArrowDown' }, 1, null, D(2026, 3, 6))).toEqual(D(2026, 3, 6));
    expect(keyboardStep(D(2026, 3, 5), { key: 'x' })).toBeNull();
  });

  it('picks a range in two steps and swaps an end before the start', () => {
    let pick = pickRange({ range: null, awaitingEnd: false }, D(2026, 3, 10));
    expect(pick).toEqual({ range: { start: D(2026, 3, 10), end: D(2026, 3, 10) }, awaitingEnd: true });
    pick = pickRange(pick, D(2026, 3, 2));
    expect(pick).toEqual({ range: { start: D(2026, 3, 2), end: D(2026, 3, 10) }, awaitingEnd: false });
    expect(rangeRole(pick.range, D(2026, 3, 5))).toBe('inside');
    expect(rangeRole(pick.range, D(2026, 3, 2))).toBe('start');
    expect(rangeRole({ start: D(2026, 3, 2), end: D(2026, 3, 2) }, D(2026, 3, 2))).toBe('single');
  });
});

describe('range labels', () => {
  const cases: Array<[PlainDate, PlainDate, 'de' | 'en', string]> = [
    [D(2026, 3, 5), D(2026, 3, 5), 'en', '05.03.2026'],
    [D(2026, 3, 1), D(2026, 3, 31), 'en', 'March 2026'],
    [D(2026, 3, 1), D(2026, 3, 31), 'de', 'März 2026'],
    [D(2026, 3, 5), D(2026, 3, 12), 'en', '05.–12.03.2026'],
    [D(2026, 3, 5), D(2026, 4, 12), 'de', '05.03.–12.04.2026'],
    [D(2025, 12, 30), D(2026, 1, 2), 'en', '30.12.2025–02.01.2026'],
  ];
  it.each(cases)('%j – %j (%s)', (start, end, lang, expected) => {
    expect(rangeLabel({ start, end }, lang)).toBe(expected);
  });

  it('quick ranges in their order, and a matching range is recognised', () => {
    const ranges = quickRanges(D(2026, 3, 5), 1);
    expect(ranges.map((r) => r.id)).toEqual(['thisMonth', 'lastMonth', 'lastWeek', 'thisWeek', 'today']);
    expect(ranges[2]!.range).toEqual({ start: D(2026, 2, 23), end: D(2026, 3, 1) });
    expect(ranges[3]!.range).toEqual({ start: D(2026, 3, 2), end: D(2026, 3, 8) });
    expect(matchingQuickRange({ start: D(2026, 2, 1), end: D(2026, 2, 28) }, D(2026, 3, 5))?.id).toBe('lastMonth');
  });

  it('weekday names drop a trailing point', () => {
    expect(weekdayNames('de')[0]).toBe('So');
    expect(weekdayNames('en')[1]).toBe('Mon');
  });
});

describe('periods', () => {
  it('2026 has 53 ISO weeks; week 53 ends on 3 January 2027', () => {
    expect(isoWeeksInYear(2026)).toBe(53);
    expect(isoWeeksInYear(2025)).toBe(52);
    expect(periodBounds({ unit: 'week', year: 2026, index: 53 }).end).toEqual(D(2027, 1, 3));
  });

  it('shifting week 53 of 2026 by one gives week 1 of 2027', () => {
    expect(shiftPeriod({ unit: 'week', year: 2026, index: 53 }, 1)).toEqual({ unit: 'week', year: 2027, index: 1 });
  });

  const shifts: Array<[Parameters<typeof shiftPeriod>[0], number, ReturnType<typeof shiftPeriod>]> = [
    [{ unit: 'month', year: 2026, index: 12 }, 1, { unit: 'month', year: 2027, index: 1 }],
    [{ unit: 'quarter', year: 2026, index: 1 }, -1, { unit: 'quarter', year: 2025, index: 4 }],
    [{ unit: 'year', year: 9998, index: 1 }, 1, null],
    [{ unit: 'month', year: 1, index: 1 }, -1, null],
  ];
  it.each(shifts)('shift %j by %d', (period, n, expected) => {
    expect(shiftPeriod(period, n)).toEqual(expected);
  });

  it('period of a date uses the year of the week\'s Thursday', () => {
    expect(periodOf(D(2027, 1, 1), 'week')).toEqual({ unit: 'week', year: 2026, index: 53 });
    expect(periodOf(D(2026, 5, 20), 'quarter')).toEqual({ unit: 'quarter', year: 2026, index: 2 });
  });

  it('labels per language', () => {
    setLanguage('de');
    expect(periodLabel({ unit: 'week', year: 2026, index: 9 })).toBe('KW 9 2026');
    expect(periodLabel({ unit: 'month', year: 2026, index: 3 })).toBe('März 2026');
    setLanguage('en');
    expect(periodLabel({ unit: 'week', year: 2026, index: 9 })).toBe('Week 9 2026');
    expect(periodLabel({ unit: 'quarter', year: 2026, index: 2 })).toBe('Q2 2026');
    expect(periodLabel({ unit: 'year', year: 2026, index: 1 })).toBe('2026');
  });
});

describe('date field form follows the locale tag', () => {
  afterEach(() => setLocalePreferences(null, 2, 'h23'));
  // UI language, system locale, the field's text for 5 March 2026, and the header's order.
  const cases: Array<[Language, string, string, 'dayFirst' | 'monthFirst']> = [
    ['en', 'de-DE', '05.03.2026', 'dayFirst'],
    ['en', 'en-US', '3/5/2026', 'monthFirst'],
    ['en', 'en-GB', '05.03.2026', 'dayFirst'],
    ['de', 'de-DE', '05.03.2026', 'dayFirst'],
    ['de', 'de-AT', '05.03.2026', 'dayFirst'],
  ];
  for (const [lang, system, text, order] of cases) {
    it(`${lang} on ${system}: ${text}, header ${order}`, () => {
      setLanguage(lang);
      setLocalePreferences(system, 2, 'h23');
      const form = dateForm();
      expect(formatDate(D(2026, 3, 5), form)).toBe(text);
      expect(parseDate(text, 2020, form)).toEqual(D(2026, 3, 5));
      const header = weekdayDayMonthLong(new Date(2026, 2, 5, 12));
      const day = header.indexOf('5');
      const month = header.search(/March|März|Mär/);
      expect(day).toBeGreaterThanOrEqual(0);
      expect(month).toBeGreaterThanOrEqual(0);
      expect(day < month ? 'dayFirst' : 'monthFirst').toBe(order);
    });
  }

  it('a tag the platform rejects falls back by its language', () => {
    expect(dateFormOf('xx-invalid-tag-!!')).toBe('en');
  });
});
