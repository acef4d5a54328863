// One page-wide copy of the client and project catalogue that follows the snapshot's data
// revision. One load at a time; a burst of revisions during a load ends in one more load for the
// newest of them.

import type { Catalog } from '../../../bridge/types';

export type CatalogLoader = () => Promise<Catalog>;

export class CatalogCache {
  value = $state.raw<Catalog | null>(null);
  failed = $state(false);
  /** The revision the held value was loaded for (null before the first success). */
  loadedFor: number | null = null;
  /** The newest revision asked for. */
  wanted: number | null = null;
  loading = false;

  #load: CatalogLoader;
  #running: Promise<void> | null = null;

  constructor(load: CatalogLoader) {
    this.#load = load;
  }

  /** Remembers the revision and loads when nothing runs and the held value is for another one
   *  (or the last load failed). */
  ensure(revision: number): void {
    this.wanted = revision;
    if (this.loading) return;
    if (!this.failed && this.loadedFor === revision) return;
    this.#start(revision);
  }

  /** The catalogue once the loads for the revision settled; null when the last one failed. */
  async current(revision: number): Promise<Catalog | null> {
    this.ensure(revision);
    while (this.#running) await this.#running;
    return this.failed ? null : this.value;
  }

  #start(revision: number): void {
    const run = this.#run(revision);
    this.#running = run;
    void run.finally(() => {
      if (this.#running === run) this.#running = null;
    });
  }

  async #run(revision: number): Promise<void> {
    this.loading = true;
    let ok = false;
    try {
      const catalog = await this.#load();
      this.value = catalog;
      this.failed = false;
      this.loadedFor = revision;
      ok = true;
    } catch {
      this.failed = true;
    } finally {
      this.loading = false;
    }
    if (ok && this.wanted !== null && this.wanted !== revision) this.#start(this.wanted);
  }
}
