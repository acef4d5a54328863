import { describe, expect, it } from 'vitest';
import { average, barShare, rhythmLevel } from './charts';

describe('chart scales', () => {
  it('averages and scales bars against the tallest', () => {
    expect(average([])).toBe(0);
    expect(average([2, 4])).toBe(3);
    expect([barShare(5, [5, 10]), barShare(0, [0, 0]), barShare(-1, [3]), barShare(3, [-2, -1])]).toEqual([0.5, 0, 0, 0]);
  });

  const levels: [number, number, number][] = [
    [0, 10, 0],
    [0.1, 10, 1],
    [2.5, 10, 1],
    [2.6, 10, 2],
    [10, 10, 4],
    [5, 0, 0],
  ];
  for (const [v, max, want] of levels) it(`rhythm level of ${v} of ${max} is ${want}`, () => expect(rhythmLevel(v, max)).toBe(want));
});
