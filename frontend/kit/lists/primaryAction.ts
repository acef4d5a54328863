// The page's primary action on Mod+Enter, and the pager's Alt+arrow keys.

import { isPrimaryChord, composing, type KeyLike } from '../layers/layerStack.svelte';

/** A modal dialog anywhere in the page (the kit's sheets and native dialogs). */
export function modalInPage(doc: Document = document): boolean {
  return doc.querySelector('dialog[open], [aria-modal="true"]') !== null;
}

function eligible(el: HTMLElement): boolean {
  if (el.closest('[inert]') || el.closest('dialog, [role="dialog"], [role="alertdialog"]')) return false;
  return el.getClientRects().length > 0;
}

function enabled(el: HTMLElement): boolean {
  return !(el as HTMLButtonElement).disabled && el.getAttribute('aria-disabled') !== 'true';
}

/** The first visible element marked `data-zr-primary` in the slot (or else in the page) outside
 *  inert parts and dialogs; null when there is none or it is disabled. */
export function findPrimary(slot: HTMLElement | null, page: ParentNode = document): HTMLElement | null {
  const marked = (root: ParentNode) => [...root.querySelectorAll<HTMLElement>('[data-zr-primary]')].filter(eligible);
  const inSlot = slot ? marked(slot) : [];
  const first = (inSlot.length > 0 ? inSlot : marked(page))[0];
  return first && enabled(first) ? first : null;
}

/** Whether a Mod+Enter press belongs to the page's primary action. */
export function isPagePrimaryKey(ev: KeyLike, layerOpen: boolean, modal: boolean): boolean {
  return isPrimaryChord(ev) && !composing(ev) && !layerOpen && !modal;
}

/** A key typed into a text field (checkboxes and buttons are not text fields). */
export function inTextField(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  if (target.isContentEditable) return true;
  if (target instanceof HTMLTextAreaElement || target instanceof HTMLSelectElement) return true;
  if (target instanceof HTMLInputElement) return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color'].includes(target.type);
  return false;
}

/** Alt+Up or Alt+Down with no other modifier, outside text fields: -1 or 1, else 0. */
export function pagerKey(ev: KeyLike & { target?: EventTarget | null }): -1 | 0 | 1 {
  if (!ev.altKey || ev.ctrlKey || ev.metaKey || ev.shiftKey) return 0;
  if (inTextField(ev.target ?? null)) return 0;
  if (ev.key === 'ArrowUp') return -1;
  if (ev.key === 'ArrowDown') return 1;
  return 0;
}
