// The entry layer's page-wide stores: the open entry sheet, the manual entry dialog and the
// deletions waiting for their undo period.
import { commands } from '../../bridge/commands';
import { dialogs } from '../../kit/layers/dialogService.svelte';
import { EntryDeletions } from './deletion.svelte';
import type { EntryDraft } from './timeRules';

export class EntrySheetStore {
  entryId = $state<string | null>(null);
  show(entryId: string): void {
    this.entryId = entryId;
  }
  close(): void {
    this.entryId = null;
  }
}

export class ManualEntryStore {
  open = $state(false);
  openingProject = $state(false);
  initial = $state.raw<EntryDraft | null>(null);
  shown = $state(0);
  dirty = $state(false);

  show(initial: EntryDraft | null = null): void {
    this.initial = initial;
    this.shown += 1;
    this.open = true;
  }

  close(): void {
    this.open = false;
    this.dirty = false;
  }
}

export const entrySheet = new EntrySheetStore();
export const manualEntry = new ManualEntryStore();
export const deletions = new EntryDeletions({ commands, ui: dialogs });

// Unloading the page ends the undo window: a waiting deletion is carried out, not lost.
if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', () => deletions.flush());
}

// Ctrl+Z or Command+Z outside text fields undoes the current toast when it offers an undo.
export function undoKey(ev: KeyboardEvent): boolean {
  if (ev.key.toLowerCase() !== 'z' || !(ev.ctrlKey || ev.metaKey) || ev.shiftKey || ev.altKey) return false;
  const target = ev.target as HTMLElement | null;
  if (target?.closest?.('input, textarea, select, [contenteditable="true"], [contenteditable=""]')) return false;
  const toast = dialogs.toastShown;
  if (!toast?.undo) return false;
  ev.preventDefault();
  dialogs.undoToast(toast.id);
  return true;
}
