// Whether the phone companion is on: asked again with every snapshot; only the answer to the
// newest request counts, and a failed request counts as off.
export class CompanionAvailability {
  on = $state<boolean | null>(null);
  answered = $state(0);
  #started = 0;
  #status: () => Promise<{ enabled?: unknown } | null | undefined>;

  constructor(status: () => Promise<{ enabled?: unknown } | null | undefined>) {
    this.#status = status;
  }

  get started(): number {
    return this.#started;
  }

  async refresh(): Promise<void> {
    const seq = ++this.#started;
    let on = false;
    try {
      on = (await this.#status())?.enabled === true;
    } catch {
      on = false;
    }
    if (seq !== this.#started) return;
    this.answered = seq;
    this.on = on;
  }
}
