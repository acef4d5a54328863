// The main window's services, made once per page: navigation, timer flows and the error toast.
import { commands, errorText } from '../../bridge/commands';
import { store } from '../../bridge/store.svelte';
import { dialogs } from '../../kit/layers/dialogService.svelte';
import { uiText } from '../../kit/i18n/locale.svelte';
import { MainNav, type GateAnswer } from './nav.svelte';
import { TimerFlows, type StartChoice } from './timerFlows.svelte';

export function localStorageOrNull(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function askUnsaved(): Promise<GateAnswer> {
  return dialogs.ask<GateAnswer>({
    title: uiText('settings.unsaved.title'),
    message: uiText('settings.unsaved.message'),
    confirm: { label: uiText('common.save'), value: 'save' },
    alternative: { label: uiText('common.discard'), value: 'discard' },
    cancel: { label: uiText('common.cancel'), value: 'cancel' },
  });
}

export function askStart(count: number, projectName: string): Promise<StartChoice> {
  return dialogs.ask<StartChoice>({
    title: uiText(count === 1 ? 'main.start.choice.title.one' : 'main.start.choice.title.other', count),
    message: uiText('main.start.choice.message', projectName),
    confirm: { label: uiText('main.start.choice.stop'), value: 'replace' },
    alternative: { label: uiText('main.start.choice.parallel'), value: 'parallel' },
    cancel: { label: uiText('common.cancel'), value: 'cancel' },
  });
}

export const nav = new MainNav(
  {
    askUnsaved,
    setNativeDirty: (dirty) => commands.mainSetDirty(dirty),
    closeWindow: () => commands.closeMainWindow(true),
    storage: localStorageOrNull(),
  },
  typeof location === 'undefined' ? '' : location.search,
);

export const flows = new TimerFlows({
  commands,
  timers: () => store.timers,
  snapshot: () => store.snapshot,
  askStart,
  toast: (message) => dialogs.toast(message),
});

/** The common action runner: a failing command shows "Error — text" and reports failure. */
export async function runAction(action: () => Promise<unknown>): Promise<boolean> {
  try {
    await action();
    return true;
  } catch (error) {
    dialogs.toast(() => `${uiText('common.error')} — ${errorText(error)}`);
    return false;
  }
}

/** Window-wide flags of floating parts that other Parts fill (palette, feedback). */
class WindowFlags {
  paletteOpen = $state(false);
  feedbackOpen = $state(false);
}
export const windowFlags = new WindowFlags();
