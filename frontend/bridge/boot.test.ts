import { describe, expect, it } from 'vitest';

describe('tooling', () => {
  it('runs typed tests', () => {
    const n: number = 1;
    expect(n + 1).toBe(2);
  });
});
