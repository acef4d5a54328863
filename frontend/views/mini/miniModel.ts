// The mini timer's view record and the rules of its bar.
import type { MiniTimerView } from '../../bridge/types';

export type MiniPointerPhase = 'down' | 'up' | 'dragStart' | 'dragMove' | 'dragEnd';
export type MiniFrame = 'rounded' | 'square' | 'native';

export type { MiniTimerView };

const FRAMES: readonly MiniFrame[] = ['rounded', 'square', 'native'];

/** The page global, else the address's `frame`, else "rounded". */
export function frameStyle(global: unknown, search: string): MiniFrame {
  if (FRAMES.includes(global as MiniFrame)) return global as MiniFrame;
  const fromQuery = new URLSearchParams(search).get('frame');
  return FRAMES.includes(fromQuery as MiniFrame) ? (fromQuery as MiniFrame) : 'rounded';
}

export function startTarget(view: MiniTimerView): string | null {
  return view.iconState === 'idle' ? view.nextProjectId : null;
}

export function stopTarget(view: MiniTimerView): string | null {
  return view.iconState === 'running' ? view.entryId : null;
}

export function hasList(view: MiniTimerView): boolean {
  return view.rows.length + view.projects.length > 0;
}

export function barText(view: MiniTimerView): string | null {
  return (view.iconState === 'idle' ? view.nextProjectName : view.task) || null;
}

/** The task, " - " when both exist, and the time. */
export function fullText(view: MiniTimerView): string {
  const task = view.iconState === 'idle' ? null : view.task || null;
  const time = view.time || null;
  return [task, time].filter(Boolean).join(' - ');
}

/** Width in px of the "multi" mark with its dots and the overflow count. */
export function markWidth(dots: number, overflow: number): number {
  return Math.max(22, 18 + 8 * Math.min(dots, 4) + (overflow > 0 ? 14 : 0));
}

/** The chevron points up when the list opens below and is open, or opens above and is shut. */
export function chevronUp(opensDown: boolean, open: boolean): boolean {
  return opensDown === open;
}

/** The answer to `mini_timer_ready` counts only when no state event came in after the call. */
export class StateEvents {
  #count = 0;

  received(): void {
    this.#count += 1;
  }

  /** Taken when the call goes out; tells later whether the answer may still be applied. */
  ticket(): () => boolean {
    const at = this.#count;
    return () => this.#count === at;
  }
}
