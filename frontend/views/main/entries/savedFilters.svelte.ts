// The saved filters of the window, shared by the Entries page and the palette.
import { commands } from '../../../bridge/commands';
import type { CommandApi } from '../../../bridge/commands';
import type { SavedFilterInput } from '../../../bridge/types';
import { readSavedFilter, type SavedFilter } from './entriesModel';

export class SavedFilters {
  list = $state.raw<SavedFilter[]>([]);
  failed = $state(false);
  loaded = false;
  #api: Pick<CommandApi, 'listSavedFilters' | 'saveFilter' | 'deleteSavedFilter'>;

  constructor(api: Pick<CommandApi, 'listSavedFilters' | 'saveFilter' | 'deleteSavedFilter'>) {
    this.#api = api;
  }

  async load(): Promise<SavedFilter[]> {
    try {
      const raw = await this.#api.listSavedFilters();
      this.list = raw.map(readSavedFilter).filter((f): f is SavedFilter => f !== null);
      this.failed = false;
      this.loaded = true;
    } catch {
      this.failed = true;
    }
    return this.list;
  }

  /** Saves and reloads; a failure rejects with the native side's text. */
  async save(input: SavedFilterInput): Promise<void> {
    await this.#api.saveFilter(input);
    await this.load();
  }

  async remove(id: string): Promise<void> {
    await this.#api.deleteSavedFilter(id);
    await this.load();
  }
}

export const savedFilters = new SavedFilters(commands);
