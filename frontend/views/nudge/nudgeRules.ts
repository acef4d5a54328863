// The texts, labels and actions of a nudge, shared by the nudge window and the panel's nudge card.
import { uiText } from '../../kit/i18n/locale.svelte';

export type NudgeAction =
  | 'track'
  | 'later'
  | 'muteToday'
  | 'review'
  | 'bookActive'
  | 'bookWallclock'
  | 'discard'
  | 'close'
  | 'timeout';

export interface NudgeRequest {
  id: string;
  kind: string;
  untrackedStart: string;
  suggestion?: { projectName: string } | null;
  dominantAppName?: string | null;
  review?: { untrackedMinutes: number; blockCount: number } | null;
  aiSession?: { projectName: string; wallclockMinutes: number; activeMinutes: number; choiceAvailable: boolean } | null;
  dismissAfterSeconds: number;
}

/** How often the countdown moves, in seconds. */
export const COUNTDOWN_TICK_S = 0.05;
export const CLOSE_ACTION: NudgeAction = 'close';
export const TIMEOUT_ACTION: NudgeAction = 'timeout';

/** A record that has what the rules read, else null. */
export function asNudge(value: unknown): NudgeRequest | null {
  if (!value || typeof value !== 'object') return null;
  const n = value as Partial<NudgeRequest>;
  return typeof n.id === 'string' && typeof n.kind === 'string' ? (n as NudgeRequest) : null;
}

export function durationText(minutes: number): string {
  const whole = Math.max(0, Math.floor(minutes));
  if (whole >= 60) return uiText('nudgePanel.duration.hoursMinutes', Math.floor(whole / 60), whole % 60);
  return uiText('nudgePanel.duration.minutes', whole);
}

export function untrackedMinutes(nudge: NudgeRequest, now: number): number {
  const start = Date.parse(nudge.untrackedStart);
  const minutes = Number.isNaN(start) ? 0 : Math.floor((now - start) / 60_000);
  return Math.max(1, minutes);
}

function projectOr(name: string | null | undefined): string {
  return name || uiText('quickadd.project.fallback');
}

export function headline(nudge: NudgeRequest, now: number): string {
  switch (nudge.kind) {
    case 'endOfDayReview': {
      const blocks = nudge.review?.blockCount ?? 0;
      const key = blocks === 1 ? 'nudgePanel.headline.endOfDay.one' : 'nudgePanel.headline.endOfDay.other';
      return uiText(key, durationText(nudge.review?.untrackedMinutes ?? 0), blocks);
    }
    case 'dayStart':
      return uiText('nudgePanel.headline.dayStart', projectOr(nudge.suggestion?.projectName));
    case 'aiSession':
      return uiText('nudgePanel.headline.aiSession', projectOr(nudge.aiSession?.projectName));
    default:
      if (nudge.dominantAppName) {
        return uiText('nudgePanel.headline.forgotToStart.withApp', untrackedMinutes(nudge, now), nudge.dominantAppName);
      }
      return uiText('nudgePanel.headline.forgotToStart', untrackedMinutes(nudge, now));
  }
}

export function primaryLabel(nudge: NudgeRequest): string {
  if (nudge.kind === 'endOfDayReview') return uiText('nudgePanel.primary.review');
  if (nudge.kind === 'aiSession' && nudge.aiSession) {
    const s = nudge.aiSession;
    return s.choiceAvailable
      ? uiText('nudgePanel.aiSession.bookActive', durationText(s.activeMinutes))
      : uiText('nudgePanel.aiSession.book', durationText(s.wallclockMinutes));
  }
  return uiText('nudgePanel.primary.track');
}

export function primaryAction(nudge: NudgeRequest): NudgeAction {
  if (nudge.kind === 'endOfDayReview') return 'review';
  if (nudge.kind === 'aiSession') return nudge.aiSession?.choiceAvailable ? 'bookActive' : 'bookWallclock';
  return 'track';
}

export function secondaryLabel(nudge: NudgeRequest): string | null {
  if (nudge.kind === 'aiSession') {
    const s = nudge.aiSession;
    return s?.choiceAvailable ? uiText('nudgePanel.aiSession.bookWallclock', durationText(s.wallclockMinutes)) : null;
  }
  return uiText('nudgePanel.later');
}

export function secondaryAction(nudge: NudgeRequest): NudgeAction | null {
  if (nudge.kind === 'aiSession') return nudge.aiSession?.choiceAvailable ? 'bookWallclock' : null;
  return 'later';
}

export function showsMuteToday(nudge: NudgeRequest): boolean {
  return nudge.kind !== 'endOfDayReview' && nudge.kind !== 'aiSession';
}

export function showsDiscard(nudge: NudgeRequest): boolean {
  return nudge.kind === 'aiSession';
}

/** The share of the countdown line still drawn, 0..1. */
export function progress(secondsLeft: number, total: number, reducedMotion: boolean): number {
  if (reducedMotion || !(Number.isFinite(total) && total > 0)) return 1;
  return Math.min(1, Math.max(0, secondsLeft / total));
}

/** The nudge window's title: the headline, except for "forgotToStart", which names the time. */
export function windowTitle(nudge: NudgeRequest, now: number): string {
  if (nudge.kind !== 'forgotToStart') return headline(nudge, now);
  const time = durationText(untrackedMinutes(nudge, now));
  return nudge.dominantAppName
    ? uiText('nudgeToast.untracked.withApp', nudge.dominantAppName, time)
    : uiText('nudgeToast.untracked', time);
}

/**
 * The card's countdown: seconds left fall by one tick unless the pointer is over the card; it
 * fires once when they reach 0.
 */
export class Countdown {
  left: number;
  fired = false;

  constructor(readonly total: number) {
    this.left = Number.isFinite(total) ? total : 0;
  }

  /** One tick; true when this tick fires the timeout. */
  tick(hovered: boolean): boolean {
    if (hovered || this.fired) return false;
    this.left -= COUNTDOWN_TICK_S;
    if (this.left > 1e-9) return false;
    this.fired = true;
    return true;
  }
}
