// The colour picker's hex input: typed text stays pending until Enter or leaving the input.

import { normaliseHex, sameColour } from '../i18n/colour';

export type ColourCommit =
  | { kind: 'invalid' }
  | { kind: 'unchanged' }
  | { kind: 'change'; value: string };

/** What taking the pending text gives against the current colour. */
export function commitColour(pending: string, current: string | null | undefined): ColourCommit {
  const value = normaliseHex(pending);
  if (value === null) return { kind: 'invalid' };
  if (sameColour(value, current)) return { kind: 'unchanged' };
  return { kind: 'change', value };
}
