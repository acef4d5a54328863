// Hover expansion of a collapsed sidebar: it opens once the pointer has rested on it for a
// moment (so passing over it on the way elsewhere does nothing) and shuts when the pointer
// leaves. Touch pointers never open it; a tap goes to the item under the finger.
export const HOVER_REST_MS = 150;

export class HoverExpand {
  open = $state(false);
  #rest: ReturnType<typeof setTimeout> | null = null;

  /** The pointer entered; `enabled` says whether the sidebar is collapsed and may expand. */
  enter(enabled: boolean, pointerType = 'mouse'): void {
    if (!enabled || pointerType === 'touch' || this.#rest || this.open) return;
    this.#rest = setTimeout(() => {
      this.#rest = null;
      this.open = true;
    }, HOVER_REST_MS);
  }

  /** The pointer left, or the sidebar was toggled: shut at once. */
  leave(): void {
    if (this.#rest) clearTimeout(this.#rest);
    this.#rest = null;
    this.open = false;
  }
}
