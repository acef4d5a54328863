// The editor's delete action: the single deletion with its undo. An invoiced entry the user did
// not unlock is not deleted; the user is told why and the editor stays open.
import type { EntryView } from '../../bridge/types';
import { dialogs } from '../../kit/layers/dialogService.svelte';
import { uiText } from '../../kit/i18n/locale.svelte';
import { deletions } from './stores.svelte';
import { invoiceName } from './timeRules';

/** True when the deletion was queued and the editor may close. */
export function deleteFromEditor(entry: EntryView, unlocked: boolean): boolean {
  if (deletions.one(entry, { unlockInvoiced: unlocked })) return true;
  if (entry.isInvoiced) dialogs.toast(() => uiText('main.entry.invoiced.locked', invoiceName(entry.invoiceTitle, entry.invoiceRef)));
  else dialogs.toast(() => uiText('main.delete.none'));
  return false;
}
