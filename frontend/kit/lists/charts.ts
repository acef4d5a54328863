// Scales of the small charts.

/** The mean of the values (0 without values). */
export function average(values: readonly number[]): number {
  if (values.length === 0) return 0;
  return values.reduce((a, b) => a + b, 0) / values.length;
}

/** A bar's height as a share of the tallest (0 when every value is 0 or less). */
export function barShare(value: number, values: readonly number[]): number {
  const max = Math.max(0, ...values);
  if (max <= 0 || value <= 0) return 0;
  return Math.min(1, value / max);
}

/** A cell's intensity in the rhythm chart, in steps of a quarter (0 to 4). */
export function rhythmLevel(value: number, max: number): number {
  if (max <= 0 || value <= 0) return 0;
  return Math.max(1, Math.min(4, Math.ceil((value / max) * 4)));
}
