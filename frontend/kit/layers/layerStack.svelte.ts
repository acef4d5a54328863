// One stack of floating layers per page. It owns Escape, the primary shortcut (Mod+Enter) and
// Tab while any layer is open, so that a key goes to the layer on top and never to the view
// behind it.

import { focusablesIn, focusElement, returnsFocus, trapTarget } from './focus';

export type LayerKind = 'popover' | 'sheet' | 'dialog';

export interface LayerSpec {
  kind: LayerKind;
  /** Called for Escape while the layer is on top; it normally closes the layer. */
  onEscape: () => void;
  /** Called for Mod+Enter while the layer is the modal layer on top. */
  onPrimary?: () => void;
  /** The layer's root element: the focus trap's bounds. */
  root?: HTMLElement | null;
  /** The element that had focus when the layer opened; gets it back on close. */
  opener?: Element | null;
  /** Unsaved input in a sheet. */
  isDirty?: () => boolean;
}

export interface Layer extends LayerSpec {
  readonly id: number;
}

/** The parts of a key event the stack reads. */
export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  keyCode?: number;
  preventDefault(): void;
  stopPropagation(): void;
}

/** Where the stack listens for keys (the window in a page). */
export interface KeySource {
  addEventListener(type: 'keydown', fn: (ev: KeyLike) => void, capture: boolean): void;
  removeEventListener(type: 'keydown', fn: (ev: KeyLike) => void, capture: boolean): void;
}

export const SHEET_ON_SHEET = '@zarvo/ui: no sheet on a sheet — use a dialog or the same sheet';
export const SHEET_ON_DIALOG = '@zarvo/ui: no sheet on a dialog';

export function isModal(kind: LayerKind): boolean {
  return kind !== 'popover';
}

/** Text composition (an input method editor) owns Escape and Enter while it runs. */
export function composing(ev: KeyLike): boolean {
  return ev.isComposing === true || ev.keyCode === 229;
}

/** Mod+Enter: Control or Command with Enter, without Alt and Shift. */
export function isPrimaryChord(ev: KeyLike): boolean {
  return ev.key === 'Enter' && (ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey;
}

let nextLayerId = 1;

export class LayerStack {
  layers = $state.raw<Layer[]>([]);

  readonly anyOpen = $derived(this.layers.length > 0);
  readonly anyModal = $derived(this.layers.some((l) => isModal(l.kind)));
  /** A dialog is open, or a sheet whose dirty test says it holds unsaved input. */
  get unsavedProtection(): boolean {
    return this.layers.some((l) => l.kind === 'dialog' || (l.kind === 'sheet' && (l.isDirty?.() ?? false)));
  }

  #source: KeySource | null;
  #listening = false;
  readonly #onKey = (ev: KeyLike) => this.handleKey(ev);

  constructor(source: KeySource | null = typeof window === 'undefined' ? null : (window as unknown as KeySource)) {
    this.#source = source;
  }

  get top(): Layer | undefined {
    return this.layers[this.layers.length - 1];
  }

  topModal(): Layer | undefined {
    for (let i = this.layers.length - 1; i >= 0; i--) {
      const layer = this.layers[i] as Layer;
      if (isModal(layer.kind)) return layer;
    }
    return undefined;
  }

  push(spec: LayerSpec): number {
    if (spec.kind === 'sheet') {
      const modal = this.topModal();
      if (modal?.kind === 'sheet') throw new Error(SHEET_ON_SHEET);
      if (modal?.kind === 'dialog') throw new Error(SHEET_ON_DIALOG);
    }
    if (isModal(spec.kind)) this.#closePopoversOnTop();
    const layer: Layer = { ...spec, id: nextLayerId++ };
    this.layers = [...this.layers, layer];
    this.#listen();
    return layer.id;
  }

  /** Removes a layer (a no-op for an id that is gone) and gives focus back to its opener. */
  remove(id: number): void {
    const layer = this.layers.find((l) => l.id === id);
    if (!layer) return;
    this.layers = this.layers.filter((l) => l.id !== id);
    if (this.layers.length === 0) this.#unlisten();
    this.#restoreFocus(layer);
  }

  has(id: number): boolean {
    return this.layers.some((l) => l.id === id);
  }

  /** Hands Escape to the top layer; false when no layer is open. */
  escape(): boolean {
    const top = this.top;
    if (!top) return false;
    top.onEscape();
    return true;
  }

  /** Hands Mod+Enter to the top layer when it is modal and has a primary handler. */
  primary(): boolean {
    const top = this.top;
    if (!top || !isModal(top.kind) || !top.onPrimary) return false;
    top.onPrimary();
    return true;
  }

  /** The window's key handler (capture phase) while any layer is open. */
  handleKey(ev: KeyLike): void {
    if (this.layers.length === 0) return;
    let taken = false;
    if (ev.key === 'Escape') {
      if (composing(ev)) return;
      taken = this.escape();
    } else if (isPrimaryChord(ev)) {
      if (composing(ev)) return;
      taken = this.primary();
    } else if (ev.key === 'Tab') {
      taken = this.#trapTab(ev.shiftKey);
    }
    if (!taken) return;
    ev.preventDefault();
    ev.stopPropagation();
  }

  #trapTab(shift: boolean): boolean {
    const top = this.top;
    if (!top || !isModal(top.kind) || !top.root) return false;
    if (typeof document === 'undefined') return false;
    const root = top.root;
    const active = document.activeElement as HTMLElement | null;
    const list = focusablesIn(root);
    const current = active && root.contains(active) ? active : null;
    const target = trapTarget(list, current, shift);
    if (target === null) return false;
    if (target === 'layer') {
      if (!root.hasAttribute('tabindex')) root.setAttribute('tabindex', '-1');
      focusElement(root);
    } else {
      focusElement(target);
    }
    return true;
  }

  #closePopoversOnTop(): void {
    for (let top = this.top; top && top.kind === 'popover'; top = this.top) {
      top.onEscape();
      if (this.has(top.id)) this.remove(top.id);
    }
  }

  #restoreFocus(layer: Layer): void {
    if (typeof document === 'undefined') return;
    const opener = layer.opener;
    if (!(opener instanceof HTMLElement)) return;
    const active = document.activeElement;
    const go = returnsFocus({
      openerInPage: opener.isConnected,
      focusLost: active === null,
      focusOnBody: active === document.body,
      focusInsideClosed: !!(active && layer.root?.contains(active)),
    });
    if (go) focusElement(opener);
  }

  #listen(): void {
    if (this.#listening || !this.#source) return;
    this.#source.addEventListener('keydown', this.#onKey, true);
    this.#listening = true;
  }

  #unlisten(): void {
    if (!this.#listening || !this.#source) return;
    this.#source.removeEventListener('keydown', this.#onKey, true);
    this.#listening = false;
  }
}

/** The page's one layer stack. */
export const layers = new LayerStack();
