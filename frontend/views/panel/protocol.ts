// The panel's side of the window protocol: the height it asks for and the touch throttle.

export const ONBOARDING_HEIGHT = 540;
export const MIN_HEIGHT = 480;
export const MAX_HEIGHT = 720;
export const TITLE_BAR_HEIGHT = 28;
export const TOUCH_INTERVAL_MS = 10_000;

/** The window height the page wants; the native side sizes and places the window. */
export function wantedHeight(content: number | null, onboarding: boolean, windowMode: boolean): number {
  let height: number;
  if (onboarding) height = ONBOARDING_HEIGHT;
  else if (content === null || !Number.isFinite(content) || content <= 0) height = MAX_HEIGHT;
  else height = Math.round(Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, content)));
  return windowMode ? height + TITLE_BAR_HEIGHT : height;
}

/** Activity is reported at most once per interval; the first touch always goes out. */
export class TouchThrottle {
  #last = 0;
  #sent = false;

  touch(now: number): boolean {
    if (this.#sent && now - this.#last < TOUCH_INTERVAL_MS) return false;
    this.#sent = true;
    this.#last = now;
    return true;
  }
}

/** How long a highlight shows: until its end, at most 10 s, and 3 s when that is nothing. */
export function highlightDelay(until: string | null | undefined, now: number): number {
  const end = until ? Date.parse(until) : Number.NaN;
  const left = Number.isNaN(end) ? 0 : Math.min(10_000, Math.max(0, end - now));
  return left === 0 ? 3_000 : left;
}

/**
 * Reports the page ready once its listeners are registered: the native side sends the alerts
 * and overlays it kept for the page right after the report, and the shell passes an event only
 * to a page that already listens to it. A listener that could not be registered does not hold
 * the report back; a page that went away meanwhile reports nothing.
 */
export function reportReadyWhenListening(
  listening: Array<Promise<unknown>>,
  ready: () => Promise<unknown>,
  mounted: () => boolean,
): Promise<void> {
  return Promise.allSettled(listening).then(() => {
    if (mounted()) return ready().then(() => undefined, () => undefined);
    return undefined;
  });
}
