// The minutes of an entry that are billed, by the same rule as the reports and the bills: the
// project's rounding when it has an increment, else the client's, else the default of the
// billing settings.
import { roundedMinutes } from '../../bridge/live';
import type { AppSettings, Client, Project } from '../../bridge/types';

export interface RoundingRule {
  incrementMinutes: number;
  mode: string;
}

const MODES = ['up', 'down', 'nearest'];

const increment = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : 0);
const mode = (value: unknown, fallback: string): string => (typeof value === 'string' && MODES.includes(value) ? value : fallback);

export function defaultRule(billing: AppSettings['billing'] | null | undefined): RoundingRule {
  const minutes = increment(billing?.defaultRoundingIncrementMinutes);
  return { incrementMinutes: minutes >= 2 ? minutes : 1, mode: mode(billing?.defaultRoundingMode, 'nearest') };
}

export function effectiveRule(project: Project | null, client: Client | null, fallback: RoundingRule): RoundingRule {
  for (const owner of [project, client]) {
    const minutes = increment(owner?.roundingIncrementMinutes);
    if (minutes > 0) return { incrementMinutes: minutes, mode: mode(owner?.roundingMode, fallback.mode) };
  }
  return fallback;
}

export function billedMinutes(minutes: number, rule: RoundingRule): number {
  if (minutes < 1) return 0;
  return rule.incrementMinutes < 2 ? minutes : roundedMinutes(minutes, rule.incrementMinutes, rule.mode);
}
