// An edit draft of the client and project pages: the initial value and the draft as deep
// copies, dirty when they differ, saved through the owner's save function.

export class EditDraft<T extends object> {
  initial = $state.raw<T>({} as T);
  draft = $state<T>({} as T);
  saving = $state(false);
  readonly #valid: (d: T) => boolean;
  readonly #save: (d: T) => Promise<boolean>;

  readonly dirty = $derived(JSON.stringify(this.draft) !== JSON.stringify(this.initial));
  readonly valid = $derived(this.#checkValid());

  constructor(value: T, valid: (d: T) => boolean, save: (d: T) => Promise<boolean>) {
    this.#valid = valid;
    this.#save = save;
    this.reset(value);
  }

  #checkValid(): boolean {
    return this.#valid(this.draft as T);
  }

  reset(value: T): void {
    this.initial = structuredClone(value);
    this.draft = structuredClone(value);
  }

  discard(): void {
    this.draft = structuredClone($state.snapshot(this.initial) as T);
  }

  /** Refused while a save runs or the draft is invalid; on success the copy becomes the initial. */
  async save(): Promise<boolean> {
    if (this.saving || !this.valid) return false;
    const copy = structuredClone($state.snapshot(this.draft) as T);
    this.saving = true;
    try {
      const ok = await this.#save(copy);
      if (ok) this.initial = copy;
      return ok;
    } finally {
      this.saving = false;
    }
  }
}
