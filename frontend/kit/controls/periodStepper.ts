// The period stepper and its period menu over the shared period rules.

import { compareDates, isoWeeksInYear, periodBounds, shiftPeriod, type Period, type PlainDate } from '../i18n/dates';

export const FIRST_YEAR = 1;
export const LAST_YEAR = 9998;

export interface PeriodLimits {
  min?: PlainDate | null;
  max?: PlainDate | null;
}

/** The period one step away, or null when the step would leave the years 1 to 9998 or the limits. */
export function periodStep(period: Period, dir: 1 | -1, limits: PeriodLimits): Period | null {
  const next = shiftPeriod(period, dir);
  if (!next || next.year < FIRST_YEAR || next.year > LAST_YEAR) return null;
  const { start, end } = periodBounds(next);
  if (limits.min && compareDates(end, limits.min) < 0) return null;
  if (limits.max && compareDates(start, limits.max) > 0) return null;
  return next;
}

export interface PeriodMenuCell {
  period: Period;
  chosen: boolean;
}

export interface PeriodMenuYear {
  year: number;
  prevYear: boolean;
  nextYear: boolean;
  whole: PeriodMenuCell;
  quarters: PeriodMenuCell[];
  months: PeriodMenuCell[];
  weeks: PeriodMenuCell[];
}

function cell(period: Period, value: Period | null): PeriodMenuCell {
  const chosen = !!value && value.unit === period.unit && value.year === period.year && value.index === period.index;
  return { period, chosen };
}

/** The choices of one year in the period menu; weeks only when offered (52 or 53 of them). */
export function periodMenuYear(year: number, value: Period | null, weeksOffered: boolean): PeriodMenuYear {
  const range = (n: number) => Array.from({ length: n }, (_, i) => i + 1);
  return {
    year,
    prevYear: year > FIRST_YEAR,
    nextYear: year < LAST_YEAR,
    whole: cell({ unit: 'year', year, index: 1 }, value),
    quarters: range(4).map((index) => cell({ unit: 'quarter', year, index }, value)),
    months: range(12).map((index) => cell({ unit: 'month', year, index }, value)),
    weeks: weeksOffered ? range(isoWeeksInYear(year)).map((index) => cell({ unit: 'week', year, index }, value)) : [],
  };
}
