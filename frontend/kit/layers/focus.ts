// Focus rules of floating layers. The decisions are pure functions over lists so they can be
// tested without a browser; the DOM helpers below only gather the lists.

const FOCUSABLE =
  'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), ' +
  'textarea:not([disabled]), [tabindex]';

function visible(el: HTMLElement): boolean {
  if (el.hidden) return false;
  if (typeof el.checkVisibility === 'function') return el.checkVisibility();
  return el.getClientRects().length > 0;
}

/** The elements of `root` that Tab can reach, in document order. */
export function focusablesIn(root: HTMLElement): HTMLElement[] {
  const out: HTMLElement[] = [];
  for (const el of root.querySelectorAll<HTMLElement>(FOCUSABLE)) {
    if (el.getAttribute('tabindex') === '-1') continue;
    if (el.closest('[inert]')) continue;
    if (el instanceof HTMLAnchorElement && !el.getAttribute('href')) continue;
    if (!visible(el)) continue;
    out.push(el);
  }
  return out;
}

/**
 * Where Tab (or Shift+Tab) goes inside a trapped layer. Returns the element to focus, the
 * string 'layer' when the layer has nothing focusable, or null to let the browser move focus
 * normally (inside the list, away from its ends).
 */
export function trapTarget<T>(focusables: readonly T[], current: T | null, shift: boolean): T | 'layer' | null {
  if (focusables.length === 0) return 'layer';
  const first = focusables[0] as T;
  const last = focusables[focusables.length - 1] as T;
  const index = current === null ? -1 : focusables.indexOf(current);
  if (index === -1) return shift ? last : first;
  if (!shift && index === focusables.length - 1) return first;
  if (shift && index === 0) return last;
  return null;
}

export interface InitialFocusInput<T> {
  given?: T | null;
  autofocus?: T | null;
  firstFocusable?: T | null;
  layer: T;
  focusInside: boolean;
}

/** The element that receives focus when a layer opens, or null to leave focus where it is. */
export function initialFocus<T>(input: InitialFocusInput<T>): T | null {
  if (input.given) return input.given;
  if (input.focusInside) return null;
  return input.autofocus ?? input.firstFocusable ?? input.layer;
}

export interface FocusReturnInput {
  openerInPage: boolean;
  focusLost: boolean;
  focusOnBody: boolean;
  focusInsideClosed: boolean;
}

/** Whether focus goes back to the opener when a layer is removed. */
export function returnsFocus(input: FocusReturnInput): boolean {
  if (!input.openerInPage) return false;
  return input.focusLost || input.focusOnBody || input.focusInsideClosed;
}

/** Focuses an element without scrolling the page behind a floating layer. */
export function focusElement(el: HTMLElement | null | undefined): void {
  el?.focus({ preventScroll: true });
}

/** Focus on open: a given element, else `data-zr-autofocus`, else the first focusable, else the layer. */
export function focusOnOpen(layer: HTMLElement, given?: HTMLElement | null): void {
  const active = document.activeElement;
  const target = initialFocus<HTMLElement>({
    given,
    autofocus: layer.querySelector<HTMLElement>('[data-zr-autofocus]'),
    firstFocusable: focusablesIn(layer)[0] ?? null,
    layer,
    focusInside: active instanceof Node && layer.contains(active),
  });
  if (target === layer && !layer.hasAttribute('tabindex')) layer.setAttribute('tabindex', '-1');
  focusElement(target);
}
