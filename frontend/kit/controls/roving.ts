// Roving selection in a row of choices (segmented control, colour swatches): Left/Up and
// Right/Down move with wrap-around, Home and End go to the ends.

/** The new index for a key, or null when the key does not move the selection. */
export function rovingStep(count: number, index: number, key: string): number | null {
  if (count <= 0) return null;
  const from = index < 0 ? 0 : index;
  switch (key) {
    case 'ArrowLeft':
    case 'ArrowUp':
      return (from - 1 + count) % count;
    case 'ArrowRight':
    case 'ArrowDown':
      return (from + 1) % count;
    case 'Home':
      return 0;
    case 'End':
      return count - 1;
    default:
      return null;
  }
}
