// The settings page's services, made once per main window: the save status shared by its panes
// and the companion availability.
import { commands, errorText } from '../../../bridge/commands';
import { dialogs } from '../../../kit/layers/dialogService.svelte';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { CompanionAvailability } from './companion.svelte';
import { SettingsSaver } from './settingsSaver.svelte';
import type { Patch } from './settingsModel';

/** "Error — text" as one toast. */
export function errorToast(error: unknown): void {
  dialogs.toast(() => `${uiText('common.error')} — ${errorText(error)}`);
}

/** Runs a command of a pane; a failure shows the error toast. Reports success. */
export async function runPaneAction(action: () => Promise<unknown>): Promise<boolean> {
  try {
    await action();
    return true;
  } catch (error) {
    errorToast(error);
    return false;
  }
}

export const saver = new SettingsSaver({
  update: (patch: Patch) => commands.updateSettings(patch),
  fail: errorToast,
});

export const companion = new CompanionAvailability(() => commands.companionStatus() as Promise<{ enabled?: unknown } | null>);
