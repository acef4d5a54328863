// The billing option lists offered by the settings and by the client and project forms.

import { uiText } from '../../../kit/i18n';

export const ROUNDING_INCREMENTS: readonly number[] = [0, 1, 5, 6, 10, 15, 30];

export const ROUNDING_MODES = ['up', 'down', 'nearest'] as const;
export type RoundingMode = (typeof ROUNDING_MODES)[number];

export const CURRENCIES: readonly string[] = ['EUR', 'USD', 'GBP', 'CHF', 'SEK', 'NOK', 'DKK', 'PLN', 'CZK', 'CAD', 'AUD', 'JPY'];

/** 0 inherits, 1 is no rounding, every other increment "N min". */
export function roundingIncrementLabel(minutes: number): string {
  if (minutes === 0) return uiText('billing.rounding.increment.inherit');
  if (minutes === 1) return uiText('billing.rounding.increment.none');
  return uiText('billing.rounding.increment.minutesFallback', minutes);
}

/** Round up, round down, and round to nearest for "nearest" and any other value. */
export function roundingModeLabel(mode: string | null | undefined): string {
  if (mode === 'up') return uiText('billing.rounding.mode.up');
  if (mode === 'down') return uiText('billing.rounding.mode.down');
  return uiText('billing.rounding.mode.nearest');
}
