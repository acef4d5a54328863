// The panel page's services, made once per page: its state store, the start and stop flows,
// the nudge card, the meetings flow and the alert questions.
import { commands, errorText } from '../../bridge/commands';
import { store } from '../../bridge/store.svelte';
import { uiText } from '../../kit/i18n/locale.svelte';
import { dialogs } from '../../kit/layers/dialogService.svelte';
import { entrySheet, manualEntry } from '../entry/stores.svelte';
import { kundenForms } from '../main/clients/forms.svelte';
import { TimerFlows, type StartChoice } from '../main/timerFlows.svelte';
import { PanelAlerts } from './alerts';
import { PanelStore } from './panelStore.svelte';
import { MeetingsFlowStore, NudgeCardStore } from './stores.svelte';

export const nudgeCard = new NudgeCardStore();
export const meetingsFlow = new MeetingsFlowStore();

export const panelState = new PanelStore({
  closeOverlays: () => {
    nudgeCard.close();
    if (!manualEntry.dirty) manualEntry.close();
    entrySheet.close();
    meetingsFlow.close();
    kundenForms.closeProject();
    flows.starting = false;
  },
});

// The start-choice question goes away with a hide, as if cancelled.
function askStart(count: number, projectName: string): Promise<StartChoice> {
  return dialogs.ask<StartChoice>({
    title: uiText(count === 1 ? 'main.start.choice.title.one' : 'main.start.choice.title.other', count),
    message: uiText('main.start.choice.message', projectName),
    confirm: { label: uiText('main.start.choice.stop'), value: 'replace' },
    alternative: { label: uiText('main.start.choice.parallel'), value: 'parallel' },
    cancel: { label: uiText('common.cancel'), value: 'cancel' },
    signal: panelState.questionSignal,
  });
}

export const flows = new TimerFlows({
  commands,
  timers: () => store.timers,
  snapshot: () => store.snapshot,
  askStart,
  toast: (message) => dialogs.toast(message),
});

export const alerts = new PanelAlerts({
  setModal: (delta) => commands.panelSetModal(delta),
  ask: (question) => dialogs.ask(question),
  resolveRecovery: (id, choice) => commands.resolveRecovery(id, choice),
  resolveIdleRecovery: (id, choice) => commands.resolveIdleRecovery(id, choice),
  clearError: () => commands.clearError(),
  signal: () => panelState.questionSignal,
});

/** A failure shown as the text of what failed: "Error — text". */
export function failureText(error: unknown): string {
  return `${uiText('common.error')} — ${errorText(error)}`;
}
