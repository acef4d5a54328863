// Meters and budget figures shared by the reports and the clients pages: a meter is a row of
// parts on one track, each as wide as its share of the scale; a budget shows as its consumed
// part and the part over the limit.
import { hoursMinutes, money } from '../../kit/i18n/format';
import { uiText } from '../../kit/i18n/locale.svelte';

export type MeterPattern = 'solid' | 'neutral' | 'stripes' | 'hatch';
export interface MeterPart {
  value: number;
  pattern: MeterPattern;
}

/** What a budget meter needs of a budget row: both pages' rows have these fields. */
export interface MeterBudget {
  budgetType: 'hours' | 'money' | string;
  consumed: number;
  limit: number;
  currencyCode: string | null;
  state: string;
}

const clean = (v: number) => (Number.isFinite(v) && v > 0 ? v : 0);

/** Each part's share of the track: its value over the larger of the values' sum and the scale. */
export function meterWidths(parts: readonly MeterPart[], scale = 0): number[] {
  const values = parts.map((p) => clean(p.value));
  const total = Math.max(values.reduce((s, v) => s + v, 0), clean(scale));
  return values.map((v) => (total > 0 ? v / total : 0));
}

/** "consumed / limit": hours as H:MM (floored), money in the budget's currency. */
export function budgetNumbers(row: Pick<MeterBudget, 'budgetType' | 'consumed' | 'limit' | 'currencyCode'>): string {
  const one = (v: number) => (row.budgetType === 'hours' ? hoursMinutes(Math.trunc(v)) : money(v, row.currencyCode));
  return `${one(row.consumed)} / ${one(row.limit)}`;
}

export function budgetStateText(state: string): string {
  return uiText(state === 'tight' ? 'reports.budget.tight' : state === 'over' ? 'reports.budget.over' : 'reports.budget.onTrack');
}

export function budgetMeter(row: MeterBudget): { parts: MeterPart[]; scale: number; label: string } {
  const consumed = clean(row.consumed);
  const limit = clean(row.limit);
  return {
    parts: [
      { value: Math.min(consumed, limit), pattern: 'solid' },
      { value: Math.max(0, consumed - limit), pattern: 'hatch' },
    ],
    scale: Math.max(consumed, limit),
    label: `${budgetStateText(row.state)}: ${budgetNumbers(row)}`,
  };
}
