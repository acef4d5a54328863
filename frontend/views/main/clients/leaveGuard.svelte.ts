// Ties an edit draft to the window's unsaved-changes gate while its page is shown.
import { nav } from '../window.svelte';
import type { EditDraft } from './editDraft.svelte';

export function guardDraft(draft: () => EditDraft<object> | null): void {
  $effect(() => {
    const d = draft();
    if (!d) return;
    nav.dirty = d.dirty;
    nav.saveHandler = () => d.save();
  });
  $effect(() => () => {
    nav.dirty = false;
    nav.saveHandler = null;
  });
}

/** The save bar's Save: the result goes to the gate, so a waiting page change goes on. */
export async function saveThroughGate(draft: EditDraft<object>): Promise<void> {
  const ok = await draft.save();
  if (nav.pending) nav.handleSaveResult(ok);
}
