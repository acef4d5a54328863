import { describe, expect, it } from 'vitest';
import { glideFrames, OVERSHOOT } from './glide';

describe('sidebar glide', () => {
  it('collapsing moves straight from the old place', () => {
    expect(glideFrames({ dx: 100, dy: -8 }, false)).toEqual([{ transform: 'translate(100px, -8px)' }, { transform: 'translate(0px, 0px)' }]);
  });

  it('expanding overshoots by 1.3 % of the way before settling', () => {
    const frames = glideFrames({ dx: -100, dy: 0 }, true);
    expect(frames).toHaveLength(3);
    expect(frames[1]).toEqual({ transform: `translate(${100 * OVERSHOOT}px, ${-0 * OVERSHOOT}px)`, offset: 0.8 });
    expect(frames[2]).toEqual({ transform: 'translate(0px, 0px)' });
  });
});
