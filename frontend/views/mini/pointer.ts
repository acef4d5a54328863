// The mini timer bar's pointer protocol: the page reports presses, drags and releases; the
// native side moves the window and takes a press without a drag as a click.
import type { MiniPointerPhase } from './miniModel';

export const DRAG_THRESHOLD_PX = 4;

export type SendPhase = (phase: MiniPointerPhase, dx: number, dy: number) => void;
export type FrameScheduler = (fn: () => void) => void;

interface Gesture {
  pointerId: number;
  startX: number;
  startY: number;
  x: number;
  y: number;
  dragging: boolean;
  pendX: number;
  pendY: number;
  frameQueued: boolean;
}

export class PointerGesture {
  #gesture: Gesture | null = null;
  #send: SendPhase;
  #frame: FrameScheduler;
  /** Told when a drag starts (the bar closes its list and shows the drag cursor). */
  ondragchange: (dragging: boolean) => void = () => undefined;

  constructor(send: SendPhase, frame: FrameScheduler) {
    this.#send = send;
    this.#frame = frame;
  }

  get active(): boolean {
    return this.#gesture !== null;
  }

  /** A press; false when it is ignored (not the primary button, or another pointer's). */
  down(pointerId: number, button: number, x: number, y: number): boolean {
    if (button !== 0) return false;
    const current = this.#gesture;
    if (current && current.pointerId !== pointerId) return false;
    if (current) this.#end(false);
    this.#gesture = { pointerId, startX: x, startY: y, x, y, dragging: false, pendX: 0, pendY: 0, frameQueued: false };
    this.#send('down', x, y);
    return true;
  }

  move(pointerId: number, x: number, y: number): void {
    const g = this.#gesture;
    if (!g || g.pointerId !== pointerId) return;
    g.pendX += x - g.x;
    g.pendY += y - g.y;
    g.x = x;
    g.y = y;
    if (!g.dragging) {
      if (Math.hypot(x - g.startX, y - g.startY) < DRAG_THRESHOLD_PX) return;
      g.dragging = true;
      this.#send('dragStart', 0, 0);
      this.ondragchange(true);
    }
    if (g.frameQueued) return;
    g.frameQueued = true;
    this.#frame(() => {
      g.frameQueued = false;
      if (this.#gesture === g) this.#flush(g);
    });
  }

  up(pointerId: number): void {
    const g = this.#gesture;
    if (!g || g.pointerId !== pointerId) return;
    this.#end(true);
  }

  /** A cancelled pointer or a lost capture: a drag ends as usual, a press sends nothing. */
  cancel(pointerId: number): void {
    const g = this.#gesture;
    if (!g || g.pointerId !== pointerId) return;
    this.#end(false);
  }

  #flush(g: Gesture): void {
    if (g.pendX === 0 && g.pendY === 0) return;
    const dx = g.pendX;
    const dy = g.pendY;
    g.pendX = 0;
    g.pendY = 0;
    this.#send('dragMove', dx, dy);
  }

  #end(click: boolean): void {
    const g = this.#gesture;
    if (!g) return;
    this.#gesture = null;
    if (g.dragging) {
      this.#flush(g);
      this.#send('dragEnd', 0, 0);
      this.ondragchange(false);
    } else if (click) {
      this.#send('up', 0, 0);
    }
  }
}
