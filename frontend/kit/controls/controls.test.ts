import { describe, expect, it } from 'vitest';
import { commitStepperText, formatStepper, parseStepperText, stepDecimals, stepperKey } from './stepper';
import { rovingStep } from './roving';
import { commitColour } from './colourField';
import { calendarFocusDay, commitDateText, openingMonth, shiftMonth, stepDateField } from './dateField';
import { periodMenuYear, periodStep } from './periodStepper';
import { moveActive, pickerView, type PickerGroup } from './pickerModel';

describe('number stepper', () => {
  const bounds = { step: 0.25, min: 0, max: 8 };

  it('Page Up at 7.9 with step 0.25 and maximum 8 gives 8, shown as 8,00', () => {
    const v = stepperKey(7.9, { key: 'PageUp' }, bounds);
    expect(v).toBe(8);
    expect(formatStepper(v!, 0.25)).toBe('8,00');
  });

  it('typing -1 and Enter with minimum 0 gives 0', () => {
    expect(commitStepperText('-1', bounds)).toBe(0);
  });

  const keyCases: { value: number; key: string; want: number | null }[] = [
    { value: 1, key: 'ArrowUp', want: 1.25 },
    { value: 1, key: 'ArrowDown', want: 0.75 },
    { value: 5, key: 'PageDown', want: 2.5 },
    { value: 0.1, key: 'ArrowDown', want: 0 },
    { value: 3, key: 'Home', want: 0 },
    { value: 3, key: 'End', want: 8 },
    { value: 3, key: 'a', want: null },
  ];
  for (const c of keyCases) it(`${c.key} at ${c.value} gives ${c.want}`, () => expect(stepperKey(c.value, { key: c.key }, bounds)).toBe(c.want));

  it('Home and End without bounds are not taken', () => {
    expect(stepperKey(3, { key: 'Home' }, {})).toBeNull();
    expect(stepperKey(3, { key: 'End' }, { step: 1 })).toBeNull();
  });

  const parseCases: { text: string; want: number | null }[] = [
    { text: '2,5', want: 2.5 },
    { text: '2.5', want: 2.5 },
    { text: ' 1 0 ', want: 10 },
    { text: '-3', want: -3 },
    { text: ',5', want: 0.5 },
    { text: '-.5', want: -0.5 },
    { text: '1,2,3', want: null },
    { text: 'abc', want: null },
    { text: '', want: null },
    { text: '+1', want: null },
  ];
  for (const c of parseCases) it(`reads ${JSON.stringify(c.text)} as ${c.want}`, () => expect(parseStepperText(c.text)).toBe(c.want));

  const formatCases = [
    { value: 2.5, step: 0.5, want: '2,5' },
    { value: 3, step: 1, want: '3' },
    { value: 1, step: 0.25, want: '1,00' },
    { value: 0.1 + 0.2, step: 0.1, want: '0,3' },
  ];
  for (const c of formatCases) it(`shows ${c.value} with step ${c.step} as ${c.want}`, () => expect(formatStepper(c.value, c.step)).toBe(c.want));

  it('rounds to the step decimals', () => {
    expect(stepDecimals(1e-7)).toBe(7);
    expect(commitStepperText('1,234', { step: 0.1 })).toBe(1.2);
  });
});

describe('roving selection', () => {
  const cases: { index: number; key: string; want: number | null }[] = [
    { index: 0, key: 'ArrowLeft', want: 3 },
    { index: 3, key: 'ArrowRight', want: 0 },
    { index: 1, key: 'ArrowUp', want: 0 },
    { index: 1, key: 'ArrowDown', want: 2 },
    { index: 2, key: 'Home', want: 0 },
    { index: 0, key: 'End', want: 3 },
    { index: 0, key: 'Enter', want: null },
  ];
  for (const c of cases) it(`${c.key} from ${c.index} gives ${c.want}`, () => expect(rovingStep(4, c.index, c.key)).toBe(c.want));
});

describe('colour input', () => {
  const cases = [
    { pending: 'abc', current: '#112233', want: { kind: 'change', value: '#AABBCC' } },
    { pending: 'abcd', current: '#112233', want: { kind: 'invalid' } },
    { pending: '#aabbcc', current: '#AABBCC', want: { kind: 'unchanged' } },
    { pending: 'ABC', current: 'aabbcc', want: { kind: 'unchanged' } },
    { pending: ' 123456 ', current: null, want: { kind: 'change', value: '#123456' } },
    { pending: '', current: null, want: { kind: 'invalid' } },
  ];
  for (const c of cases) it(`${JSON.stringify(c.pending)} against ${c.current}`, () => expect(commitColour(c.pending, c.current)).toEqual(c.want));
});

describe('date field', () => {
  const today = { y: 2026, m: 3, d: 14 };

  it('a maximum of today refuses to move past today with Up', () => {
    expect(stepDateField(null, '2026-03-14', today, 1, { max: today }, 'de')).toBe('2026-03-14');
    expect(stepDateField(null, '2026-03-13', today, 1, { max: today }, 'de')).toBe('2026-03-14');
  });

  const stepCases = [
    { typed: '5.3.', value: '2026-01-01', dir: 1 as const, want: '2026-03-06' },
    { typed: 'nonsense', value: '2026-01-01', dir: -1 as const, want: '2025-12-31' },
    { typed: null, value: null, dir: 1 as const, want: '2026-03-15' },
  ];
  for (const c of stepCases) it(`steps ${c.typed ?? c.value ?? 'today'} by ${c.dir}`, () => expect(stepDateField(c.typed, c.value, today, c.dir, {}, 'de')).toBe(c.want));

  const commitCases = [
    { text: '5.3.', lang: 'de' as const, want: '2026-03-05' },
    { text: '3/5', lang: 'en' as const, want: '2026-03-05' },
    { text: '29.2.23', lang: 'de' as const, want: null },
    { text: '1.1.2030', lang: 'de' as const, want: '2026-03-14' },
    { text: '', lang: 'en' as const, want: null },
  ];
  for (const c of commitCases) {
    it(`reads ${JSON.stringify(c.text)} (${c.lang}) as ${c.want}`, () => expect(commitDateText(c.text, today, { max: today }, c.lang)).toBe(c.want));
  }

  it('the calendar focus day falls back from earlier focus to value to today to the 1st', () => {
    const month = { y: 2026, m: 3 };
    const earlier = { y: 2026, m: 3, d: 20 };
    const value = { y: 2026, m: 3, d: 2 };
    expect(calendarFocusDay(month, earlier, value, today)).toEqual(earlier);
    expect(calendarFocusDay(month, { y: 2026, m: 2, d: 1 }, value, today)).toEqual(value);
    expect(calendarFocusDay(month, null, null, today)).toEqual(today);
    expect(calendarFocusDay({ y: 2026, m: 5 }, null, value, today)).toEqual({ y: 2026, m: 5, d: 1 });
  });

  it('opens on the month of the value, else of today; months shift across years', () => {
    expect(openingMonth('2025-11-02', today)).toEqual({ y: 2025, m: 11 });
    expect(openingMonth(null, today)).toEqual({ y: 2026, m: 3 });
    expect(shiftMonth({ y: 2026, m: 1 }, -1)).toEqual({ y: 2025, m: 12 });
    expect(shiftMonth({ y: 2026, m: 12 }, 1)).toEqual({ y: 2027, m: 1 });
  });
});

describe('period stepper and menu', () => {
  it('for 2026 with weeks, week 53 is offered; for 2025 it is not', () => {
    expect(periodMenuYear(2026, null, true).weeks.map((c) => c.period.index).at(-1)).toBe(53);
    expect(periodMenuYear(2025, null, true).weeks).toHaveLength(52);
    expect(periodMenuYear(2026, null, false).weeks).toHaveLength(0);
  });

  it('marks the chosen period and the year buttons at the ends', () => {
    const y = periodMenuYear(2026, { unit: 'quarter', year: 2026, index: 2 }, false);
    expect(y.quarters.map((c) => c.chosen)).toEqual([false, true, false, false]);
    expect(y.whole.chosen).toBe(false);
    expect([periodMenuYear(1, null, false).prevYear, periodMenuYear(9998, null, false).nextYear]).toEqual([false, false]);
  });

  const stepCases = [
    { name: 'a month forward', period: { unit: 'month' as const, year: 2026, index: 12 }, dir: 1 as const, limits: {}, want: { unit: 'month', year: 2027, index: 1 } },
    { name: 'past year 9998', period: { unit: 'year' as const, year: 9998, index: 1 }, dir: 1 as const, limits: {}, want: null },
    { name: 'before year 1', period: { unit: 'quarter' as const, year: 1, index: 1 }, dir: -1 as const, limits: {}, want: null },
    { name: 'past the maximum', period: { unit: 'month' as const, year: 2026, index: 3 }, dir: 1 as const, limits: { max: { y: 2026, m: 3, d: 31 } }, want: null },
    { name: 'into a month that holds the maximum', period: { unit: 'month' as const, year: 2026, index: 2 }, dir: 1 as const, limits: { max: { y: 2026, m: 3, d: 5 } }, want: { unit: 'month', year: 2026, index: 3 } },
    { name: 'before the minimum', period: { unit: 'week' as const, year: 2026, index: 1 }, dir: -1 as const, limits: { min: { y: 2026, m: 1, d: 1 } }, want: null },
    { name: 'into a week that holds the minimum', period: { unit: 'week' as const, year: 2026, index: 1 }, dir: -1 as const, limits: { min: { y: 2025, m: 12, d: 25 } }, want: { unit: 'week', year: 2025, index: 52 } },
  ];
  for (const c of stepCases) it(`step: ${c.name}`, () => expect(periodStep(c.period, c.dir, c.limits)).toEqual(c.want));
});

describe('picker', () => {
  const groups: PickerGroup[] = [
    { id: 'recent', label: 'Recent', options: [{ id: 'p2', label: 'Acme · Website', keywords: ['Acme'] }] },
    {
      id: 'acme',
      label: 'Acme',
      options: [
        { id: 'p1', label: 'Support', keywords: ['Acme'] },
        { id: 'p2', label: 'Website', keywords: ['Acme'] },
      ],
    },
    { id: 'other', label: 'Öko', options: [{ id: 'p3', label: 'Übersetzung', keywords: ['Öko GmbH'] }] },
  ];
  const actions = [{ id: 'new', label: '+ New project …' }];

  it('the query acme web matches an option labelled Website with the keyword Acme', () => {
    const view = pickerView([{ id: 'g', label: 'g', options: [{ id: 'x', label: 'Website', keywords: ['Acme'] }] }], [], 'acme web');
    expect(view.rows).toHaveLength(1);
  });

  const cases: { query: string; options: string[]; empty: boolean }[] = [
    { query: '', options: ['p2', 'p1', 'p3'], empty: false },
    { query: 'acme', options: ['p2', 'p1'], empty: false },
    { query: '  SUPP  ', options: ['p1'], empty: false },
    { query: 'über', options: ['p3'], empty: false },
    { query: 'öko über', options: ['p3'], empty: false },
    { query: 'acme über', options: [], empty: true },
  ];
  for (const c of cases) {
    it(`query ${JSON.stringify(c.query)} lists ${c.options.join(', ') || 'nothing'} and keeps the actions`, () => {
      const view = pickerView(groups, actions, c.query);
      const ids = view.rows.flatMap((r) => (r.kind === 'option' ? [r.option.id] : []));
      expect(ids).toEqual(c.options);
      expect(view.empty).toBe(c.empty);
      expect(view.rows.at(-1)).toEqual({ kind: 'action', action: actions[0] });
    });
  }

  it('an option shown in an earlier group is left out of later ones, and empty groups go', () => {
    expect(pickerView(groups, [], 'web').groups.map((g) => g.id)).toEqual(['recent']);
  });

  it('the active row wraps around', () => {
    expect([moveActive(3, 2, 1), moveActive(3, 0, -1), moveActive(3, -1, 1), moveActive(0, 0, 1)]).toEqual([0, 2, 0, -1]);
  });
});
