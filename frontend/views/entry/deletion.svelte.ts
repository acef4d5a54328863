// Deleting entries: one with an 8-second undo behind a toast, many after a confirmation.
import { errorText } from '../../bridge/commands';
import type { CommandApi } from '../../bridge/commands';
import type { EntryView } from '../../bridge/types';
import { hoursMinutes } from '../../kit/i18n/format';
import { kitText, uiText } from '../../kit/i18n/locale.svelte';
import type { ToastText } from '../../kit/layers/dialogService.svelte';
import { deletable } from './timeRules';

export const UNDO_MS = 8000;

export type DeletableEntry = Pick<EntryView, 'id' | 'description' | 'isInvoiced' | 'isRunning' | 'durationMinutes'>;

export interface ToastPort {
  toast(message: ToastText, options?: { undo?: () => void; undoLabel?: ToastText; durationMs?: number; onexpire?: () => void }): number;
  confirm(request: { title: string; message?: string; confirmLabel: string; cancelLabel?: string; tone?: 'destructive' }): Promise<boolean>;
}

export interface DeletionDeps {
  commands: Pick<CommandApi, 'deleteEntry'>;
  ui: ToastPort;
}

export class EntryDeletions {
  hidden = $state.raw<ReadonlySet<string>>(new Set());
  #deps: DeletionDeps;
  // Deletions whose undo window is open, by entry id; each is sent at most once.
  #pending = new Map<string, { unlockInvoiced: boolean }>();

  constructor(deps: DeletionDeps) {
    this.#deps = deps;
  }

  #hide(id: string, on: boolean): void {
    const next = new Set(this.hidden);
    if (on) next.add(id);
    else next.delete(id);
    this.hidden = next;
  }

  /**
   * One entry, behind an undo toast. An invoiced entry goes only when the user unlocked it in
   * the editor (`unlockInvoiced`); a running one never. Returns whether the deletion was queued.
   */
  one(entry: DeletableEntry, options: { unlockInvoiced?: boolean } = {}): boolean {
    const unlockInvoiced = Boolean(options.unlockInvoiced && entry.isInvoiced);
    if (!deletable(entry) && !(unlockInvoiced && !entry.isRunning)) return false;
    if (this.#pending.has(entry.id)) return true;
    this.#pending.set(entry.id, { unlockInvoiced });
    this.#hide(entry.id, true);
    const name = (entry.description ?? '').trim() || uiText('timeline.entry.fallback');
    this.#deps.ui.toast(() => uiText('main.delete.one.done', name), {
      durationMs: UNDO_MS,
      undoLabel: () => kitText('common.undo'),
      undo: () => {
        this.#pending.delete(entry.id);
        this.#hide(entry.id, false);
      },
      onexpire: () => void this.#send(entry.id),
    });
    return true;
  }

  async #send(id: string): Promise<void> {
    const pending = this.#pending.get(id);
    if (!pending) return;
    this.#pending.delete(id);
    try {
      await this.#deps.commands.deleteEntry(id, pending.unlockInvoiced);
    } catch (error) {
      this.#deps.ui.toast(() => uiText('main.delete.failed', errorText(error)));
    } finally {
      this.#hide(id, false);
    }
  }

  /** The page goes away: every deletion still waiting is sent now, so none is lost. */
  flush(): void {
    for (const id of [...this.#pending.keys()]) void this.#send(id);
  }

  get pendingCount(): number {
    return this.#pending.size;
  }

  async many(entries: readonly DeletableEntry[]): Promise<boolean> {
    const kept = entries.filter(deletable);
    const left = entries.length - kept.length;
    if (kept.length === 0) {
      this.#deps.ui.toast(() => uiText('main.delete.none'));
      return false;
    }
    const n = kept.length;
    const minutes = kept.reduce((sum, e) => sum + (e.durationMinutes ?? 0), 0);
    let message = uiText('main.delete.many.message', hoursMinutes(minutes));
    if (left > 0) message += ` ${uiText(left === 1 ? 'main.delete.many.kept.one' : 'main.delete.many.kept.other', left)}`;
    const ok = await this.#deps.ui.confirm({
      tone: 'destructive',
      title: uiText(n === 1 ? 'main.delete.many.title.one' : 'main.delete.many.title.other', n),
      message,
      confirmLabel: uiText(n === 1 ? 'main.delete.many.confirm.one' : 'main.delete.many.confirm.other', n),
      cancelLabel: uiText('common.cancel'),
    });
    if (!ok) return false;
    let failed = 0;
    for (const entry of kept) {
      try {
        await this.#deps.commands.deleteEntry(entry.id, false);
      } catch {
        failed += 1;
      }
    }
    if (failed > 0) this.#deps.ui.toast(() => uiText('main.delete.partial', n - failed, failed));
    else this.#deps.ui.toast(() => uiText(n === 1 ? 'main.delete.many.done.one' : 'main.delete.many.done.other', n));
    return true;
  }
}
