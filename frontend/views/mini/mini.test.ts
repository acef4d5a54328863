import { describe, expect, it } from 'vitest';
import { StateEvents, chevronUp, frameStyle, fullText, markWidth, type MiniTimerView } from './miniModel';
import { PointerGesture } from './pointer';

function recorder() {
  const sent: Array<[string, number, number]> = [];
  const frames: Array<() => void> = [];
  const gesture = new PointerGesture((p, dx, dy) => sent.push([p, dx, dy]), (fn) => frames.push(fn));
  const runFrames = () => frames.splice(0).forEach((fn) => fn());
  return { sent, gesture, runFrames };
}

describe('mini timer pointer protocol', () => {
  it('takes a press and release within 4 px as a click', () => {
    const { sent, gesture } = recorder();
    gesture.down(1, 0, 10, 12);
    gesture.move(1, 13, 12);
    gesture.up(1);
    expect(sent).toEqual([['down', 10, 12], ['up', 0, 0]]);
  });

  it('sends a drag whose moves add up to the whole movement', () => {
    const { sent, gesture, runFrames } = recorder();
    gesture.down(1, 0, 0, 0);
    gesture.move(1, 3, 0);
    gesture.move(1, 6, 2);
    runFrames();
    gesture.move(1, 20, 5);
    gesture.move(1, 25, 9);
    runFrames();
    gesture.move(1, 30, 10);
    gesture.up(1);
    runFrames();
    expect(sent[0]).toEqual(['down', 0, 0]);
    expect(sent[1]).toEqual(['dragStart', 0, 0]);
    expect(sent.at(-1)).toEqual(['dragEnd', 0, 0]);
    const moves = sent.filter((s) => s[0] === 'dragMove');
    expect(moves.length).toBe(3);
    expect(moves.reduce<[number, number]>((a, m) => [a[0] + m[1], a[1] + m[2]], [0, 0])).toEqual([30, 10]);
    expect(sent.some((s) => s[0] === 'up')).toBe(false);
  });

  it('sends at most one move per frame and none that is zero', () => {
    const { sent, gesture, runFrames } = recorder();
    gesture.down(1, 0, 0, 0);
    gesture.move(1, 10, 0);
    gesture.move(1, 12, 0);
    gesture.move(1, 10, 0);
    runFrames();
    gesture.move(1, 10, 0);
    runFrames();
    expect(sent.filter((s) => s[0] === 'dragMove')).toEqual([['dragMove', 10, 0]]);
  });

  it('ignores other buttons and other pointers; the same pointer pressing again starts anew', () => {
    const { sent, gesture, runFrames } = recorder();
    expect(gesture.down(1, 2, 0, 0)).toBe(false);
    gesture.down(1, 0, 0, 0);
    expect(gesture.down(2, 0, 5, 5)).toBe(false);
    gesture.move(1, 10, 0);
    gesture.down(1, 0, 40, 40);
    runFrames();
    expect(sent.map((s) => s[0])).toEqual(['down', 'dragStart', 'dragMove', 'dragEnd', 'down']);
  });

  it('ends a drag on cancel and sends nothing for a cancelled press', () => {
    const { sent, gesture } = recorder();
    gesture.down(1, 0, 0, 0);
    gesture.cancel(1);
    expect(sent.map((s) => s[0])).toEqual(['down']);
    gesture.down(1, 0, 0, 0);
    gesture.move(1, 0, 8);
    gesture.cancel(1);
    expect(sent.map((s) => s[0])).toEqual(['down', 'down', 'dragStart', 'dragMove', 'dragEnd']);
    expect(gesture.active).toBe(false);
  });
});

describe('mini timer bar', () => {
  it('sizes the multi mark by its dots and overflow', () => {
    expect(markWidth(4, 2)).toBe(64);
    expect(markWidth(6, 0)).toBe(50);
    expect(markWidth(1, 0)).toBe(26);
    expect(markWidth(0, 0)).toBe(22);
  });

  it('reads the frame style from the global, then the address', () => {
    expect(frameStyle('square', '?frame=native')).toBe('square');
    expect(frameStyle('odd', '?frame=native')).toBe('native');
    expect(frameStyle(undefined, '?frame=odd')).toBe('rounded');
  });

  it('joins task and time', () => {
    const view = { iconState: 'running', task: 'Website', time: '0:12' } as MiniTimerView;
    expect(fullText(view)).toBe('Website - 0:12');
    expect(fullText({ ...view, task: '' })).toBe('0:12');
    expect(fullText({ ...view, iconState: 'idle' })).toBe('0:12');
  });

  it('points the chevron', () => {
    expect(chevronUp(true, true)).toBe(true);
    expect(chevronUp(false, false)).toBe(true);
    expect(chevronUp(true, false)).toBe(false);
    expect(chevronUp(false, true)).toBe(false);
  });
});

describe('mini timer start-up', () => {
  it('drops the answer to ready when a state event came first', () => {
    const events = new StateEvents();
    const early = events.ticket();
    expect(early()).toBe(true);
    events.received();
    expect(early()).toBe(false);
    expect(events.ticket()()).toBe(true);
  });
});
