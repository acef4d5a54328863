// The day timeline strip's geometry, hatches and hit test.
import type { ActivitySegment, DayTimeline, TimeSpan, TimelineBlock } from '../../../bridge/types';

export const LANE_H = 14;
export const BLOCK_H = 12;
export const PAD = 2;
export const MIN_BLOCK_W = 4;
export const DRAG_THRESHOLD = 3;

export interface Scale {
  start: number;
  end: number;
  width: number;
}

export function scaleOf(timeline: Pick<DayTimeline, 'window'>, width: number): Scale {
  return { start: Date.parse(timeline.window.start), end: Date.parse(timeline.window.end), width };
}

export function xOf(scale: Scale, t: number): number {
  const span = scale.end - scale.start;
  if (span <= 0) return 0;
  return scale.width * Math.min(1, Math.max(0, (t - scale.start) / span));
}

export function timeAt(scale: Scale, x: number): number {
  return scale.start + (Math.min(scale.width, Math.max(0, x)) / (scale.width || 1)) * (scale.end - scale.start);
}

export function stripHeight(lanes: number): number {
  return Math.max(1, lanes) * LANE_H + 2 * PAD;
}

export function drawnLanes(laneCount: number, expanded: boolean): number {
  return laneCount > 2 && !expanded ? 2 : Math.max(1, laneCount);
}

export interface HiddenChip {
  count: number;
  at: number;
}

// With more than two lanes and the strip shut: how many blocks lanes 2+ hold and where the
// earliest of them starts.
export function hiddenChip(blocks: readonly TimelineBlock[], laneCount: number, expanded: boolean): HiddenChip | null {
  if (laneCount <= 2 || expanded) return null;
  const hidden = blocks.filter((b) => b.lane >= 2);
  if (hidden.length === 0) return null;
  return { count: hidden.length, at: Math.min(...hidden.map((b) => Date.parse(b.start))) };
}

export function blockEnd(block: TimelineBlock, now: number): number {
  return block.running ? now : Date.parse(block.end);
}

// Gap parts without activity, of 60 s or more: each gap minus the segments that overlap it.
export function plainHatches(gaps: readonly TimeSpan[], segments: readonly TimeSpan[]): Array<{ start: number; end: number }> {
  const out: Array<{ start: number; end: number }> = [];
  const segs = segments.map((s) => [Date.parse(s.start), Date.parse(s.end)] as const).sort((a, b) => a[0] - b[0]);
  for (const gap of gaps) {
    let cursor = Date.parse(gap.start);
    const end = Date.parse(gap.end);
    for (const [s, e] of segs) {
      if (e <= cursor || s >= end) continue;
      if (s > cursor) out.push({ start: cursor, end: s });
      cursor = Math.max(cursor, e);
    }
    if (end > cursor) out.push({ start: cursor, end });
  }
  return out.filter((h) => h.end - h.start >= 60_000);
}

/** A hatch starts 2 px after its span's start and is 4 px narrower; the span counts at least 6 px. */
export function hatchRect(scale: Scale, start: number, end: number): { x: number; w: number } {
  const x0 = xOf(scale, start);
  const w = Math.max(6, xOf(scale, end) - x0);
  return { x: x0 + 2, w: w - 4 };
}

export function blockRect(scale: Scale, block: TimelineBlock, now: number): { x: number; y: number; w: number; h: number } {
  const x = xOf(scale, Date.parse(block.start));
  const w = Math.max(MIN_BLOCK_W, xOf(scale, blockEnd(block, now)) - x);
  return { x, y: PAD + block.lane * LANE_H + (LANE_H - BLOCK_H) / 2, w, h: BLOCK_H };
}

export type Hit =
  | { kind: 'block'; block: TimelineBlock }
  | { kind: 'segment'; segment: ActivitySegment }
  | { kind: 'gap'; gap: TimeSpan }
  | null;

export function hitTest(timeline: DayTimeline, scale: Scale, x: number, y: number, lanes: number, now: number): Hit {
  const lane = Math.min(lanes - 1, Math.max(0, Math.floor((y - PAD) / LANE_H)));
  let best: TimelineBlock | null = null;
  let bestDist = Infinity;
  for (const block of timeline.blocks) {
    if (block.lane !== lane) continue;
    const x0 = xOf(scale, Date.parse(block.start));
    const w = Math.max(2, xOf(scale, blockEnd(block, now)) - x0);
    if (x < x0 - 5 || x > x0 + w + 5) continue;
    const dist = Math.abs(x0 + w / 2 - x);
    if (dist < bestDist) {
      best = block;
      bestDist = dist;
    }
  }
  if (lane !== 0) return best ? { kind: 'block', block: best } : null;
  const nearest = <T extends TimeSpan>(spans: readonly T[]): { span: T; dist: number } | null => {
    let found: { span: T; dist: number } | null = null;
    const t = timeAt(scale, x);
    for (const span of spans) {
      const s = Date.parse(span.start);
      const e = Date.parse(span.end);
      if (t < s || t > e) continue;
      const dist = Math.abs((xOf(scale, s) + xOf(scale, e)) / 2 - x);
      if (!found || dist < found.dist) found = { span, dist };
    }
    return found;
  };
  const seg = nearest(timeline.segments);
  const other = seg ? { kind: 'segment' as const, ...seg } : (() => {
    const g = nearest(timeline.gaps);
    return g ? { kind: 'gap' as const, ...g } : null;
  })();
  if (other && (!best || other.dist < bestDist)) {
    return other.kind === 'segment' ? { kind: 'segment', segment: other.span as ActivitySegment } : { kind: 'gap', gap: other.span };
  }
  return best ? { kind: 'block', block: best } : null;
}

// Each drag end rounded to the nearest 300 s, halves away from zero.
export function roundToFiveMinutes(t: number): number {
  const step = 300_000;
  const q = t / step;
  return (q < 0 ? -Math.round(-q) : Math.round(q)) * step;
}

export function dragSpan(scale: Scale, x0: number, x1: number): { start: number; end: number } | null {
  if (Math.abs(x1 - x0) <= DRAG_THRESHOLD) return null;
  const a = roundToFiveMinutes(timeAt(scale, Math.min(x0, x1)));
  const b = roundToFiveMinutes(timeAt(scale, Math.max(x0, x1)));
  return b > a ? { start: a, end: b } : null;
}

/** Hours since the day's start, as two digits, "24" for 24 and more. */
export function hourLabel(dayStart: number, tick: number): string {
  const hours = Math.round((tick - dayStart) / 3_600_000);
  return hours >= 24 ? '24' : String(Math.max(0, hours)).padStart(2, '0');
}

export function spanDuration(ms: number): string {
  const minutes = Math.max(0, Math.floor(ms / 60_000));
  return `${Math.floor(minutes / 60)}h ${String(minutes % 60).padStart(2, '0')}m`;
}

// Blocks in order of start, then lane: the order of the strip's keyboard focus.
export function focusOrder(blocks: readonly TimelineBlock[]): TimelineBlock[] {
  return [...blocks].sort((a, b) => Date.parse(a.start) - Date.parse(b.start) || a.lane - b.lane);
}
