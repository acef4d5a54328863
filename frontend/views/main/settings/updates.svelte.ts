// The main window's update state with its questions: the install action asks before it
// restarts running timers, and check-and-offer offers a found release at once. Both stop when
// the About pane goes away (its signal) or is no longer in front.
import { commands, errorText } from '../../../bridge/commands';
import { subscribe, UPDATE_PROGRESS_EVENT } from '../../../bridge/events';
import type { AppSnapshot } from '../../../bridge/wire.gen';
import { dialogs, type DialogQuestion } from '../../../kit/layers/dialogService.svelte';
import { kitText, uiText } from '../../../kit/i18n/locale.svelte';
import { entrySheet, manualEntry } from '../../entry/stores.svelte';
import { nav } from '../window.svelte';
import { UpdateState, type UpdateProgress } from './updateState.svelte';

export interface InstallDeps {
  /** The pane is in front with nothing else open or unsaved, and has not gone away. */
  paneActive(): boolean;
  snapshot(): Promise<AppSnapshot>;
  ask(question: DialogQuestion<boolean>): Promise<boolean>;
  install(confirmedTimerIds: string[]): Promise<unknown>;
  signal(): AbortSignal | undefined;
}

/** The install action: false when it was not allowed or the user chose Later. */
export async function installAction(deps: InstallDeps): Promise<boolean> {
  if (!deps.paneActive()) return false;
  const snapshot = await deps.snapshot();
  const ids = snapshot.timers.map((t) => t.entryId);
  if (ids.length > 0) {
    const ok = await deps.ask({
      tone: 'irreversible',
      title: uiText('settings.general.updates.activeTimers.title'),
      message: uiText('settings.general.updates.activeTimers.message'),
      irreversibleNote: uiText('settings.general.updates.activeTimers.restart'),
      confirm: { label: uiText('settings.general.updates.activeTimers.confirm'), value: true },
      cancel: { label: uiText('settings.general.updates.activeTimers.later'), value: false },
      signal: deps.signal(),
      abortValue: false,
    });
    if (!ok || !deps.paneActive()) return false;
  }
  await deps.install(ids);
  return true;
}

export interface OfferDeps {
  questionPending(): boolean;
  ask(question: DialogQuestion<boolean>): Promise<boolean>;
  signal(): AbortSignal | undefined;
}

/** The pane's check button: a found release is offered at once; on yes it is installed. */
export async function checkAndOffer(state: UpdateState, deps: OfferDeps): Promise<void> {
  if (state.running) return;
  await state.check();
  const phase = state.phase;
  if (phase.kind !== 'available' || deps.questionPending()) return;
  const version = phase.offer.version;
  const yes = await deps.ask({
    title: kitText('updates.offerTitle'),
    message: `${kitText('updates.available', { version })} ${kitText('updates.restarts')}`,
    confirm: { label: kitText('updates.installNow'), value: true },
    cancel: { label: kitText('updates.later'), value: false },
    signal: deps.signal(),
    abortValue: false,
  });
  if (yes && state.offer?.version === version) await state.installNow();
}

/** The About pane's life: its signal aborts its questions once it goes away. */
class AboutPaneLife {
  #controller: AbortController | null = null;
  enter(): void {
    this.#controller = new AbortController();
  }
  leave(): void {
    this.#controller?.abort();
    this.#controller = null;
  }
  get signal(): AbortSignal | undefined {
    return this.#controller?.signal;
  }
  get present(): boolean {
    return this.#controller !== null;
  }
}
export const aboutPane = new AboutPaneLife();

function paneActive(): boolean {
  return (
    aboutPane.present &&
    nav.page === 'einstellungen' &&
    nav.pane === 'about' &&
    entrySheet.entryId === null &&
    !manualEntry.open &&
    !nav.dirty &&
    !nav.questionOpen &&
    dialogs.current === null
  );
}

const ask = (question: DialogQuestion<boolean>) => dialogs.ask(question);

export const updates = new UpdateState({
  check: () => commands.checkForUpdates(),
  download: () => commands.downloadUpdate(),
  install: () =>
    installAction({
      paneActive,
      snapshot: () => commands.getSnapshot(),
      ask,
      install: (ids) => commands.installUpdate(ids),
      signal: () => aboutPane.signal,
    }),
  subscribeProgress: (handler: (p: UpdateProgress) => void) => subscribe<UpdateProgress>(UPDATE_PROGRESS_EVENT, handler),
  errorText,
});

export const offerUpdate = () =>
  checkAndOffer(updates, { questionPending: () => dialogs.current !== null || nav.questionOpen, ask, signal: () => aboutPane.signal });
