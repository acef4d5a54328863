import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setLanguage } from '../../kit/i18n/locale.svelte';
import {
  Countdown, durationText, headline, primaryAction, primaryLabel, progress, secondaryAction, secondaryLabel,
  showsDiscard, showsMuteToday, untrackedMinutes, windowTitle, type NudgeRequest,
} from './nudgeRules';

const NOW = Date.parse('2026-03-05T13:37:00Z');
const base: NudgeRequest = {
  id: 'n1', kind: 'forgotToStart', untrackedStart: '2026-03-05T13:14:00Z', suggestion: { projectName: 'Website' },
  dominantAppName: null, review: null, aiSession: null, dismissAfterSeconds: 15,
};
const nudge = (patch: Partial<NudgeRequest>): NudgeRequest => ({ ...base, ...patch });
const session = (choiceAvailable: boolean) => ({ projectName: 'Tavo', wallclockMinutes: 90, activeMinutes: 30, choiceAvailable });

beforeEach(() => setLanguage('en'));
afterEach(() => setLanguage('en'));

describe('nudge rules', () => {
  it('writes durations with hours only from one hour on', () => {
    expect(durationText(59)).toBe('59 min');
    expect(durationText(60)).toBe('1 h 0 min');
    expect(durationText(135)).toBe('2 h 15 min');
  });

  it('counts untracked minutes down to whole ones and at least one', () => {
    expect(untrackedMinutes(base, NOW)).toBe(23);
    expect(untrackedMinutes(nudge({ untrackedStart: '2026-03-05T13:36:30Z' }), NOW)).toBe(1);
    expect(untrackedMinutes(nudge({ untrackedStart: 'nonsense' }), NOW)).toBe(1);
  });

  const rows: Array<[string, Partial<NudgeRequest>, string, string, string, string | null, string | null, boolean, boolean]> = [
    ['forgot to start', {}, 'You’ve been working for 23 min with no timer running.', 'Track', 'track', 'Later', 'later', true, false],
    ['forgot to start in an app', { dominantAppName: 'Code' }, 'You’ve been working in Code for 23 min — with no timer running.', 'Track', 'track', 'Later', 'later', true, false],
    ['day start', { kind: 'dayStart' }, 'New day — start the timer for Website?', 'Track', 'track', 'Later', 'later', true, false],
    ['day start without suggestion', { kind: 'dayStart', suggestion: null }, 'New day — start the timer for project?', 'Track', 'track', 'Later', 'later', true, false],
    ['end of day, one block', { kind: 'endOfDayReview', review: { untrackedMinutes: 74, blockCount: 1 } }, 'Wrapping up? 1 h 14 min went untracked today (1 block).', 'Review the day', 'review', 'Later', 'later', false, false],
    ['end of day, no review', { kind: 'endOfDayReview' }, 'Wrapping up? 0 min went untracked today (0 blocks).', 'Review the day', 'review', 'Later', 'later', false, false],
    ['AI session with a choice', { kind: 'aiSession', aiSession: session(true) }, 'Claude Code · Tavo', 'Active · 30 min', 'bookActive', 'Total · 1 h 30 min', 'bookWallclock', false, true],
    ['AI session without a choice', { kind: 'aiSession', aiSession: session(false) }, 'Claude Code · Tavo', 'Track · 1 h 30 min', 'bookWallclock', null, null, false, true],
    ['AI session without a session', { kind: 'aiSession' }, 'Claude Code · project', 'Track', 'bookWallclock', null, null, false, true],
    ['an unknown kind acts as forgot to start', { kind: 'other' }, 'You’ve been working for 23 min with no timer running.', 'Track', 'track', 'Later', 'later', true, false],
  ];
  it.each(rows)('%s', (_name, patch, title, primary, pAction, secondary, sAction, mute, discard) => {
    const n = nudge(patch);
    expect(headline(n, NOW)).toBe(title);
    expect(primaryLabel(n)).toBe(primary);
    expect(primaryAction(n)).toBe(pAction);
    expect(secondaryLabel(n)).toBe(secondary);
    expect(secondaryAction(n)).toBe(sAction);
    expect(showsMuteToday(n)).toBe(mute);
    expect(showsDiscard(n)).toBe(discard);
  });

  it('titles the window card of a forgotten start by its time', () => {
    expect(windowTitle(base, NOW)).toBe('23 min without a timer');
    expect(windowTitle(nudge({ dominantAppName: 'Code' }), NOW)).toBe('Code · 23 min without a timer');
    expect(windowTitle(nudge({ kind: 'dayStart' }), NOW)).toBe('New day — start the timer for Website?');
  });

  it('speaks German', () => {
    setLanguage('de');
    expect(primaryLabel(base)).not.toBe('Track');
    expect(headline(base, NOW)).toContain('23');
  });

  it('draws the progress line', () => {
    expect(progress(7.5, 15, false)).toBe(0.5);
    expect(progress(-1, 15, false)).toBe(0);
    expect(progress(20, 15, false)).toBe(1);
    expect(progress(3, 15, true)).toBe(1);
    expect(progress(3, 0, false)).toBe(1);
    expect(progress(3, Number.NaN, false)).toBe(1);
  });
});

describe('countdown', () => {
  const run = (total: number, hoveredTicks: ReadonlySet<number> = new Set()) => {
    const c = new Countdown(total);
    for (let i = 1; i < 10_000; i++) if (c.tick(hoveredTicks.has(i))) return i;
    return -1;
  };

  it('fires after the whole time, once', () => {
    expect(run(15)).toBe(300);
    const c = new Countdown(0.1);
    expect([c.tick(false), c.tick(false), c.tick(false)]).toEqual([false, true, false]);
  });

  it('waits while hovered', () => {
    const hovered = new Set(Array.from({ length: 100 }, (_, i) => i + 1)); // 5 s
    expect(run(15, hovered)).toBe(400);
  });

  it('fires after one tick with no time', () => {
    expect(run(0)).toBe(1);
  });
});
