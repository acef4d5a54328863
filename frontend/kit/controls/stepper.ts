// The number stepper's rules: display with the step's decimals and a decimal comma, reading
// typed text, and key steps clamped to the bounds.

export interface StepperBounds {
  step?: number;
  min?: number | null;
  max?: number | null;
}

/** How many decimals a step has (0.25 has 2, 0.5 has 1, 5 has 0). */
export function stepDecimals(step: number): number {
  if (!Number.isFinite(step)) return 0;
  const text = String(step);
  const exp = /e-(\d+)$/.exec(text);
  if (exp) return Number(exp[1]);
  const dot = text.indexOf('.');
  return dot === -1 ? 0 : text.length - dot - 1;
}

/** The value with as many decimals as the step, with a decimal comma: step 0.5 shows 2,5. */
export function formatStepper(value: number, step = 1): string {
  return value.toFixed(stepDecimals(step)).replace('.', ',');
}

/** Typed text without spaces, "," or "." as decimal mark: an optional minus, digits with an
 *  optional fraction, or a fraction alone. Anything else is null. */
export function parseStepperText(text: string): number | null {
  const compact = text.replace(/\s/g, '').replace(',', '.');
  if (!/^-?(?:\d+(?:\.\d*)?|\.\d+)$/.test(compact)) return null;
  const value = Number(compact);
  return Number.isFinite(value) ? value : null;
}

/** Clamped to the bounds and rounded to the step's decimals. */
export function settleValue(value: number, bounds: StepperBounds): number {
  const step = bounds.step ?? 1;
  let v = value;
  if (bounds.min != null) v = Math.max(bounds.min, v);
  if (bounds.max != null) v = Math.min(bounds.max, v);
  const f = 10 ** stepDecimals(step);
  return Math.round(v * f) / f;
}

export interface StepperKey {
  key: string;
}

/** The value a key gives (Up/Down one step, PageUp/PageDown ten, Home/End the bounds), or null
 *  for a key the stepper does not take. */
export function stepperKey(value: number, ev: StepperKey, bounds: StepperBounds): number | null {
  const step = bounds.step ?? 1;
  switch (ev.key) {
    case 'ArrowUp':
      return settleValue(value + step, bounds);
    case 'ArrowDown':
      return settleValue(value - step, bounds);
    case 'PageUp':
      return settleValue(value + 10 * step, bounds);
    case 'PageDown':
      return settleValue(value - 10 * step, bounds);
    case 'Home':
      return bounds.min != null ? settleValue(bounds.min, bounds) : null;
    case 'End':
      return bounds.max != null ? settleValue(bounds.max, bounds) : null;
    default:
      return null;
  }
}

/** What committing typed text gives: the settled value, or null to restore the display. */
export function commitStepperText(text: string, bounds: StepperBounds): number | null {
  const parsed = parseStepperText(text);
  return parsed === null ? null : settleValue(parsed, bounds);
}
