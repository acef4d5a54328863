import { describe, expect, it } from 'vitest';
import { defaultProject, elapsedClock, finishedBlocks, firstRunFlags, firstRunShown, parallelMinutes, pickerFixed } from './todayModel';
import { dragSpan, hiddenChip, hitTest, hourLabel, plainHatches, roundToFiveMinutes, scaleOf, spanDuration, xOf } from './stripModel';
import type { AppSnapshot, Catalog, DayTimeline, TimelineBlock } from '../../../bridge/types';

const T = (hm: string) => Date.parse(`2026-03-05T${hm}:00.000Z`);
const I = (hm: string) => new Date(T(hm)).toISOString();
const block = (id: string, start: string, end: string, lane = 0, over: Partial<TimelineBlock> = {}): TimelineBlock => ({
  entryId: id, start: I(start), end: I(end), lane, unassigned: false, running: false, color: null, description: id,
  notes: null, clientName: null, projectName: null, projectId: null, ...over,
});

describe('parallel time', () => {
  it('two blocks overlapping 15 minutes and a third overlapping both for 5 count 15, not 20', () => {
    const blocks = [block('a', '09:00', '10:00'), block('b', '09:45', '10:30'), block('c', '09:50', '09:55')];
    expect(parallelMinutes(blocks, T('12:00'))).toBe(15);
  });
  it('an end and a start at the same instant do not overlap; a running block ends now', () => {
    expect(parallelMinutes([block('a', '09:00', '10:00'), block('b', '10:00', '11:00')], T('12:00'))).toBe(0);
    expect(parallelMinutes([block('a', '09:00', '10:00'), block('r', '09:30', '09:30', 1, { running: true })], T('09:40'))).toBe(10);
  });
});

describe('first run', () => {
  const catalog = (clients: Catalog['clients'], projects: Catalog['projects']): Catalog => ({ clients, projects });
  const c = (id: string, isActive = true) => ({ id, name: id, color: null, currencyCode: null, hourlyRate: 0, isActive });
  const p = (id: string, clientId: string, isActive = true) => ({ id, clientId, name: id, hourlyRate: 0, billableDefault: true, isActive });
  const snap = (over: Partial<AppSnapshot> = {}) => ({ timers: [], recentProjectIds: [], timeline: { blocks: [] }, ...over }) as unknown as AppSnapshot;

  it('a new user sees every step open', () => {
    const f = firstRunFlags(catalog([], []), snap(), 0);
    expect(f).toEqual({ client: false, project: false, timer: false, internal: false, inPanel: false });
    expect(firstRunShown(f)).toBe(true);
  });
  it('hides once client, project and timer hold; hides for internal-only use', () => {
    const full = firstRunFlags(catalog([c('a')], [p('x', 'a')]), snap({ recentProjectIds: ['x'] }), 0);
    expect(firstRunShown(full)).toBe(false);
    const internal = firstRunFlags(catalog([c('TAVO-INTERNAL')], [p('i', 'tavo-internal')]), snap({ recentProjectIds: ['i'] }), 0);
    expect(internal).toMatchObject({ client: false, internal: true });
    expect(firstRunShown(internal)).toBe(false);
  });
  it('hides while the open panel shows its onboarding, and shows again once the panel is gone or done', () => {
    const none = catalog([], []);
    const panel = (showOnboarding: boolean, visible: boolean) => snap({ panel: { showOnboarding, visible } as unknown as AppSnapshot['panel'] });
    expect(firstRunShown(firstRunFlags(none, panel(true, true), 0))).toBe(false);
    expect(firstRunShown(firstRunFlags(none, panel(true, false), 0))).toBe(true);
    expect(firstRunShown(firstRunFlags(none, panel(false, true), 0))).toBe(true);
  });
  it('a project of an inactive client does not count', () => {
    expect(firstRunFlags(catalog([c('a', false)], [p('x', 'a')]), snap(), 0)).toMatchObject({ project: false, client: false });
  });

  it('one bookable project is the default and the picker is fixed unless a recent project is internal', () => {
    const cat = catalog([c('a'), c('TAVO-INTERNAL')], [p('x', 'a'), p('i', 'TAVO-INTERNAL')]);
    expect(defaultProject('', cat, snap())).toBe('x');
    expect(pickerFixed(cat, snap(), 'x')).toBe(true);
    expect(pickerFixed(cat, snap({ recentProjectIds: ['i'] }), 'x')).toBe(false);
  });
  it('the suggestion comes first; an inactive candidate leaves the selection empty', () => {
    const cat = catalog([c('a')], [p('x', 'a'), p('y', 'a'), p('z', 'a', false)]);
    expect(defaultProject('', cat, snap({ suggestion: { projectId: 'y' } as AppSnapshot['suggestion'] }))).toBe('y');
    expect(defaultProject('', cat, snap({ recentProjectIds: ['z', 'x'] }))).toBe('');
    expect(defaultProject('x', cat, snap({ recentProjectIds: ['y'] }))).toBe('x');
  });
});

describe('day rows and clocks', () => {
  it('lists finished blocks by start, without running or hidden ones', () => {
    const timeline = { blocks: [block('b', '10:00', '11:00'), block('a', '08:00', '09:00'), block('r', '12:00', '12:00', 0, { running: true }), block('h', '07:00', '07:30')] } as DayTimeline;
    expect(finishedBlocks(timeline, new Set(['h'])).map((b) => b.entryId)).toEqual(['a', 'b']);
  });
  it('elapsed time as HH:MM:SS', () => {
    expect(elapsedClock(I('09:00'), T('10:02') + 5000)).toBe('01:02:05');
    expect(elapsedClock(I('09:00'), T('08:00'))).toBe('00:00:00');
  });
});

describe('strip', () => {
  const timeline = (blocks: TimelineBlock[], extra: Partial<DayTimeline> = {}): DayTimeline => ({
    dayOffset: 0, dayStart: I('00:00'), dayEnd: I('23:59'), isToday: true, window: { start: I('08:00'), end: I('18:00') },
    hourTicks: [], blocks, laneCount: Math.max(1, ...blocks.map((b) => b.lane + 1)), gaps: [], segments: [],
    trackedSeconds: 0, unassignedCount: 0, captureEnabled: false, ...extra,
  });

  it('dragging from 09:02 to 10:58 proposes 09:00 to 11:00; 3 px or less is a click', () => {
    const scale = scaleOf(timeline([]), 600);
    const x = (hm: string) => xOf(scale, T(hm));
    expect(dragSpan(scale, x('09:02'), x('10:58'))).toEqual({ start: T('09:00'), end: T('11:00') });
    expect(dragSpan(scale, 100, 103)).toBeNull();
    expect(dragSpan(scale, 103, 100)).toBeNull();
  });

  it('rounds halves away from zero', () => {
    expect(roundToFiveMinutes(150_000)).toBe(300_000);
    expect(roundToFiveMinutes(149_999)).toBe(0);
  });

  it('with five lanes shut, +N counts lanes 2 to 4 and sits at the earliest of them', () => {
    const blocks = [block('a', '09:00', '12:00', 0), block('b', '09:30', '11:00', 1), block('c', '10:30', '11:00', 2), block('d', '10:00', '10:45', 3), block('e', '10:40', '10:50', 4)];
    expect(hiddenChip(blocks, 5, false)).toEqual({ count: 3, at: T('10:00') });
    expect(hiddenChip(blocks, 5, true)).toBeNull();
    expect(hiddenChip(blocks.slice(0, 2), 2, false)).toBeNull();
  });

  it('hatches leave out activity and parts under a minute', () => {
    const hatches = plainHatches([{ start: I('09:00'), end: I('10:00') }], [{ start: I('09:10'), end: I('09:59:30'.slice(0, 5)) }]);
    expect(hatches).toEqual([{ start: T('09:00'), end: T('09:10') }, { start: T('09:59'), end: T('10:00') }]);
    expect(plainHatches([{ start: I('09:00'), end: I('09:00') }], [])).toEqual([]);
  });

  it('hit test: the nearer block in its lane; a gap wins only when strictly nearer', () => {
    const t = timeline([block('a', '09:00', '10:00', 0), block('b', '09:30', '09:40', 1)], { gaps: [{ start: I('10:00'), end: I('12:00') }] });
    const scale = scaleOf(t, 600);
    const x = (hm: string) => xOf(scale, T(hm));
    expect(hitTest(t, scale, x('09:35'), 2 + 14 + 5, 2, 0)).toMatchObject({ kind: 'block', block: { entryId: 'b' } });
    expect(hitTest(t, scale, x('09:30'), 5, 2, 0)).toMatchObject({ kind: 'block', block: { entryId: 'a' } });
    expect(hitTest(t, scale, x('11:00'), 5, 2, 0)).toMatchObject({ kind: 'gap' });
    expect(hitTest(t, scale, x('11:00'), 2 + 14 + 5, 2, 0)).toBeNull();
  });

  it('hour labels and span durations', () => {
    expect(hourLabel(T('00:00'), T('09:00'))).toBe('09');
    expect(hourLabel(T('00:00'), T('00:00') + 24 * 3_600_000)).toBe('24');
    expect(spanDuration(65 * 60_000)).toBe('1h 05m');
  });
});
