// Exit motions of the kit's floating elements, played by the page (the entry motions are the
// style sheet's keyframes). With reduced motion asked for they take no time.

import type { TransitionConfig } from 'svelte/transition';

export function reducedMotion(): boolean {
  return typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
}

/** Cubic ease-in: the progress cubed. */
const cubicIn = (t: number) => t * t * t;

function exit(duration: number, dy: number, scale: number): TransitionConfig {
  if (reducedMotion()) return { duration: 0 };
  return {
    duration,
    easing: cubicIn,
    css: (t: number) => {
      const u = 1 - t;
      return `opacity:${t};transform:translateY(${dy * u}px) scale(${1 - (1 - scale) * u})`;
    },
  };
}

/** Menus and popovers: to 4 px up and scale .96 over 110 ms. */
export const popOut = (_node: Element): TransitionConfig => exit(110, -4, 0.96);
/** Sheets: to 8 px down and scale .99 over 140 ms. */
export const sheetOut = (_node: Element): TransitionConfig => exit(140, 8, 0.99);
/** Fades: 140 ms. */
export const fadeOut = (_node: Element): TransitionConfig => exit(140, 0, 1);
/** Toasts: to 12 px down over 160 ms. */
export const toastOut = (_node: Element): TransitionConfig => exit(160, 12, 1);
