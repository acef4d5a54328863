import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { HOVER_REST_MS, HoverExpand } from './hoverExpand.svelte';

describe('hover expansion', () => {
  beforeEach(() => void vi.useFakeTimers());
  afterEach(() => void vi.useRealTimers());

  it('opens only after the pointer has rested, and shuts when it leaves', () => {
    const h = new HoverExpand();
    h.enter(true);
    vi.advanceTimersByTime(HOVER_REST_MS - 1);
    expect(h.open).toBe(false);
    vi.advanceTimersByTime(1);
    expect(h.open).toBe(true);
    h.leave();
    expect(h.open).toBe(false);
  });

  it('a pointer passing over does nothing', () => {
    const h = new HoverExpand();
    h.enter(true);
    vi.advanceTimersByTime(HOVER_REST_MS / 2);
    h.leave();
    vi.advanceTimersByTime(HOVER_REST_MS * 4);
    expect(h.open).toBe(false);
  });

  const never: Array<[string, boolean, string]> = [
    ['an expanded sidebar', false, 'mouse'],
    ['a touch pointer', true, 'touch'],
  ];
  it.each(never)('never opens for %s', (_name, enabled, pointer) => {
    const h = new HoverExpand();
    h.enter(enabled, pointer);
    vi.advanceTimersByTime(HOVER_REST_MS * 4);
    expect(h.open).toBe(false);
  });

  it('a second enter while resting keeps the first rest', () => {
    const h = new HoverExpand();
    h.enter(true);
    vi.advanceTimersByTime(HOVER_REST_MS - 10);
    h.enter(true, 'pen');
    vi.advanceTimersByTime(10);
    expect(h.open).toBe(true);
  });
});
