// The settings save status shared by the panes: saves in flight and a failure flag. Every save
// goes through here, so the status line and the error toast agree.
import type { Patch, SaveState } from './settingsModel';

export interface SaverDeps {
  update: (patch: Patch) => Promise<unknown>;
  /** Shows the failure as one toast: "Error — text". */
  fail: (error: unknown) => void;
}

export class SettingsSaver {
  inFlight = $state(0);
  failed = $state(false);
  readonly status: SaveState = $derived(this.inFlight > 0 ? 'saving' : this.failed ? 'error' : 'saved');
  #deps: SaverDeps;

  constructor(deps: SaverDeps) {
    this.#deps = deps;
  }

  /** Sends the patch; reports whether it was stored, never throws. */
  async save(patch: Patch): Promise<boolean> {
    this.inFlight += 1;
    try {
      await this.#deps.update(patch);
      this.inFlight -= 1;
      this.failed = false;
      return true;
    } catch (error) {
      this.inFlight -= 1;
      this.failed = true;
      this.#deps.fail(error);
      return false;
    }
  }

  /** Selecting a pane forgets an earlier failure. */
  clearError(): void {
    this.failed = false;
  }
}
