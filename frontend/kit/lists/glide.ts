// The sidebar's glide: its marked parts move from their old to their new places in step with
// the width change instead of jumping (first, last, invert, play).

import { reducedMotion } from '../layers/motion';

export const OPEN_MS = 285.714;
export const CLOSE_MS = 840;
const OPEN_EASING = 'cubic-bezier(.22, .72, .2, 1)';
const CLOSE_EASING = 'cubic-bezier(.39, .1, .43, 1)';
/** Expanding overshoots the target by 1.3 % of the way. */
export const OVERSHOOT = 0.013;

export interface Offset {
  dx: number;
  dy: number;
}

/** The keyframes of one part: from its old place to the new one, past it by the overshoot when
 *  expanding. */
export function glideFrames(offset: Offset, expanding: boolean): Keyframe[] {
  const from = { transform: `translate(${offset.dx}px, ${offset.dy}px)` };
  const to = { transform: 'translate(0px, 0px)' };
  if (!expanding) return [from, to];
  const past = { transform: `translate(${-offset.dx * OVERSHOOT}px, ${-offset.dy * OVERSHOOT}px)`, offset: 0.8 };
  return [from, past, to];
}

/** Records the parts' places, lets `change` move them, and plays each part's way back. */
export async function glide(root: HTMLElement, expanding: boolean, change: () => Promise<void>): Promise<void> {
  const parts = [...root.querySelectorAll<HTMLElement>('[data-zr-glide]')];
  const before = new Map(parts.map((el) => [el, el.getBoundingClientRect()]));
  await change();
  if (reducedMotion()) return;
  for (const el of parts) {
    const old = before.get(el);
    if (!old || !el.isConnected) continue;
    const now = el.getBoundingClientRect();
    const offset = { dx: old.left - now.left, dy: old.top - now.top };
    if (offset.dx === 0 && offset.dy === 0) continue;
    el.animate(glideFrames(offset, expanding), {
      duration: expanding ? OPEN_MS : CLOSE_MS,
      easing: expanding ? OPEN_EASING : CLOSE_EASING,
    });
  }
}
