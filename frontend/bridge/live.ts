// Live minutes and amounts of running timers, computed from the page clock.
import type { AppSnapshot, LiveTotal, RunningPart } from './types';

export function minutesSince(startIso: string, now: number): number {
  const start = Date.parse(startIso);
  if (Number.isNaN(start)) return 0;
  return Math.max(0, Math.floor((now - start) / 60_000));
}

export function roundedMinutes(minutes: number, incrementMinutes: number, mode: string | null | undefined): number {
  const increment = Math.max(1, incrementMinutes || 0);
  if (increment === 1 || minutes <= 0) return Math.max(0, minutes);
  const q = minutes / increment;
  const steps = mode === 'up' ? Math.ceil(q) : mode === 'down' ? Math.floor(q) : Math.floor(q + 0.5);
  return steps * increment;
}

export function runningAmount(part: RunningPart, now: number): number {
  if (!part.billable) return 0;
  const minutes = roundedMinutes(minutesSince(part.startedAt, now), part.rounding?.incrementMinutes ?? 1, part.rounding?.mode);
  return (minutes / 60) * part.hourlyRate;
}

export function liveMinutes(total: LiveTotal | null | undefined, now: number): number {
  if (!total) return 0;
  return total.baseMinutes + (total.running ?? []).reduce((sum, part) => sum + minutesSince(part.startedAt, now), 0);
}

export function liveEarnings(total: LiveTotal | null | undefined, now: number): number {
  if (!total) return 0;
  return total.baseEarnings + (total.running ?? []).reduce((sum, part) => sum + runningAmount(part, now), 0);
}

// A late snapshot (lower revision) is dropped; an equal revision replaces the held one.
export function isNewer(held: Pick<AppSnapshot, 'revision'> | null, next: Pick<AppSnapshot, 'revision'>): boolean {
  return held === null || next.revision >= held.revision;
}

// Ticks fall 5 ms after each whole second.
export function nextTickDelay(now: number): number {
  return 1000 - (now % 1000) + 5;
}
