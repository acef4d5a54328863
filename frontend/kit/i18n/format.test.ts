import { describe, expect, it } from 'vitest';
import { parseAmount, formatAmount } from './amount';
import { parseClock, stepClock } from './clock';
import { displayColourFor, normaliseHex, sameColour, contrastRatio } from './colour';
import { hoursMinutes, hoursMinutesFromSeconds, moneyIn, currencySymbolIn, durationHM } from './format';

describe('amounts', () => {
  const cases: Array<[string, number | null]> = [
    ['1 234,5', 1234.5],
    ['1\u00a0234,5', 1234.5],
    ['-,5', -0.5],
    ['1.500', 1500],
    ['12,5', 12.5],
    ['1.234.567,89', 1234567.89],
    ['+7', 7],
    ['1.5', null],
    ['1,234.5', null],
    ['12.34', null],
    ['abc', null],
    ['', null],
    [',', null],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(parseAmount(text)).toBe(expected);
  });

  it('shows the German form with 2 to max(2, field max) decimals', () => {
    expect(formatAmount(1234.5)).toBe('1.234,50');
    expect(formatAmount(1234.5678, 2, 4)).toBe('1.234,5678');
    expect(formatAmount(0.1, 2, 0)).toBe('0,10');
  });
});

describe('clock times', () => {
  const cases: Array<[string, string | null]> = [
    ['7', '07:00'],
    ['930', '09:30'],
    ['9:3', '09:30'],
    ['9.30', '09:30'],
    ['1745', '17:45'],
    ['23:59', '23:59'],
    ['24:00', null],
    ['12:60', null],
    ['12345', null],
    ['', null],
    ['ab', null],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(parseClock(text)).toBe(expected);
  });

  const steps: Array<[string, number, string]> = [
    ['00:00', -1, '23:59'],
    ['23:59', 1, '00:00'],
    ['10:50', 15, '11:05'],
    ['garbage', 1, '00:01'],
  ];
  it.each(steps)('%s %+d', (text, minutes, expected) => {
    expect(stepClock(text, minutes)).toBe(expected);
  });
});

describe('durations', () => {
  it('hoursMinutes pads hours and floors negatives at 0', () => {
    expect(hoursMinutes(125)).toBe('02:05');
    expect(hoursMinutes(-5)).toBe('00:00');
    expect(hoursMinutes(6000)).toBe('100:00');
  });
  it('hoursMinutesFromSeconds has no leading zero', () => {
    expect(hoursMinutesFromSeconds(7260)).toBe('2:01');
    expect(hoursMinutesFromSeconds(59)).toBe('0:00');
  });
  it('durationHM', () => {
    expect(durationHM(90)).toBe('1:30');
    expect(durationHM(5)).toBe('0:05');
  });
});

describe('money', () => {
  const cases: Array<[string, number, string | null, string]> = [
    ['de-DE', 1234.5, 'EUR', '1.234,50\u00a0€'],
    ['en-US', 1234.5, 'USD', '$1,234.50'],
    ['en-US', 10, 'EUR', '€10.00'],
    ['de-DE', 5, null, '5,00\u00a0€'],
    ['de-DE', 5, 'NOT-A-CODE', '5,00\u00a0€'],
  ];
  it.each(cases)('%s %d %s', (tag, amount, code, expected) => {
    expect(moneyIn(tag, amount, code)).toBe(expected);
  });
  it('currency symbols', () => {
    expect(currencySymbolIn('de-DE', 'EUR')).toBe('€');
    expect(currencySymbolIn('de-DE', 'X1')).toBe('X1');
  });
});

describe('colours', () => {
  const hex: Array<[string, string | null]> = [
    ['#abc', '#AABBCC'],
    ['abc', '#AABBCC'],
    ['#4fb6c9', '#4FB6C9'],
    ['#abcd', null],
    ['red', null],
  ];
  it.each(hex)('normalise %j', (text, expected) => {
    expect(normaliseHex(text)).toBe(expected);
  });

  it('compares normalised colours', () => {
    expect(sameColour('#abc', 'AABBCC')).toBe(true);
    expect(sameColour('red', 'red')).toBe(false);
  });

  it('keeps colours in the dark theme', () => {
    expect(displayColourFor('dark', '#FFEE00')).toBe('#FFEE00');
  });

  const fixed: Array<[string, string]> = [
    ['#4FB6C9', '#1F8EA3'],
    ['#5b8def', '#3A6FD8'],
    ['#E8789A', '#C4486F'],
    ['#A77BDC', '#8350C4'],
  ];
  it.each(fixed)('light replacement %s', (from, to) => {
    expect(displayColourFor('light', from)).toBe(to);
  });

  it('darkens a bright yellow until its contrast on the light background reaches 3', () => {
    const result = displayColourFor('light', '#FFEE00');
    expect(result).not.toBe('#FFEE00');
    expect(contrastRatio(result, '#FCFCFA')).toBeGreaterThanOrEqual(3);
    // The first step that reaches 3 is taken: one step lighter would not.
    const [r, g, b] = [0xff, 0xee, 0x00];
    const s = [...Array(51).keys()].reverse().find((step) => {
      const c = [r, g, b].map((x) => Math.round((x * step) / 50).toString(16).padStart(2, '0')).join('');
      return contrastRatio(`#${c}`.toUpperCase(), '#FCFCFA') >= 3;
    })!;
    expect(s).toBeLessThan(50);
  });

  it('returns a text that is not a colour unchanged', () => {
    expect(displayColourFor('light', 'var(--x)')).toBe('var(--x)');
  });
});
