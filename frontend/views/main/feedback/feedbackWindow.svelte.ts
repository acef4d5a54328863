// The main window's feedback draft, opened from the sidebar, the palette and the Help pane.
import { commands, errorText } from '../../../bridge/commands';
import { store } from '../../../bridge/store.svelte';
import { kitText, uiText } from '../../../kit/i18n/locale.svelte';
import { dialogs } from '../../../kit/layers/dialogService.svelte';
import { diagnosticsLine } from '../settings/settingsModel';
import { windowFlags } from '../window.svelte';
import { FeedbackDraft } from './feedbackDraft.svelte';

export const feedbackDraft = new FeedbackDraft({
  send: (kind, message, email, system, includeLogs) => commands.sendFeedback(kind, message, email, system, includeLogs),
  openExternal: (target) => commands.openExternal(target),
  close: () => (windowFlags.feedbackOpen = false),
  thank: () => dialogs.toast(() => kitText('feedback.thanks')),
  mailFailed: (error) => dialogs.toast(() => `${uiText('common.error')} — ${errorText(error)}`),
  systemLine: () => {
    const s = store.snapshot;
    return s ? diagnosticsLine(s.appVersion, s.appBuild, s.shell.os, s.shell.session) : '';
  },
  mailSubject: () => kitText('feedback.mailSubject', { app: 'Tavo' }),
  mailbox: __TAVO_FEEDBACK_MAILBOX__,
});
