// The questions and message boxes that the native side asks through the panel. Each is wrapped
// in the modal count; a recovery question that a hide interrupts stays unanswered and is asked
// again at the next opening, because a hide is not the user's choice.
import type { AlertEvent } from '../../bridge/events';
import type { DialogQuestion } from '../../kit/layers/dialogService.svelte';
import { uiText } from '../../kit/i18n/locale.svelte';

export type RecoveryChoice = 'resume' | 'stopAtHeartbeat' | 'discard';
export type IdleRecoveryChoice = 'asBreak' | 'keep' | 'discardStop';

/** The answer a hide gives; never sent to the native side. */
export const INTERRUPTED = 'interrupted';

export interface AlertDeps {
  setModal(delta: 1 | -1): Promise<unknown>;
  ask(question: DialogQuestion<string>): Promise<string>;
  resolveRecovery(promptId: string, choice: RecoveryChoice): Promise<unknown>;
  resolveIdleRecovery(promptId: string, choice: IdleRecoveryChoice): Promise<unknown>;
  clearError(): Promise<unknown>;
  /** The signal of the current opening; aborted when the panel hides. */
  signal(): AbortSignal;
}

const ignore = () => undefined;

function text(key: string, args: unknown[] = []): string {
  return uiText(key, ...(args as Array<string | number>));
}

export function recoveryQuestion(alert: AlertEvent, signal: AbortSignal): DialogQuestion<string> {
  return {
    title: text(alert.titleKey),
    message: text(alert.messageKey, alert.args ?? []),
    confirm: { label: uiText('menu.recovery.resume'), value: 'resume' },
    answers: [
      { label: uiText('menu.recovery.stopAtHeartbeat'), value: 'stopAtHeartbeat' },
      { label: uiText('menu.recovery.discard'), value: 'discard', destructive: true },
    ],
    cancel: { value: 'stopAtHeartbeat', hidden: true },
    signal,
    abortValue: INTERRUPTED,
  };
}

export function idleQuestion(alert: AlertEvent, signal: AbortSignal): DialogQuestion<string> {
  return {
    title: text(alert.titleKey),
    message: text(alert.messageKey, alert.args ?? []),
    confirm: { label: uiText('menu.idleRecovery.asBreak'), value: 'asBreak' },
    answers: [
      { label: uiText('menu.idleRecovery.keep'), value: 'keep' },
      { label: uiText('menu.idleRecovery.discardStop'), value: 'discardStop', destructive: true },
    ],
    cancel: { value: 'asBreak', hidden: true },
    signal,
    abortValue: INTERRUPTED,
  };
}

export class PanelAlerts {
  #deps: AlertDeps;
  /** Questions a hide interrupted, by prompt id, in arrival order. */
  #interrupted = new Map<string, AlertEvent>();
  /** Prompt ids whose question is open now. */
  #open = new Set<string>();

  constructor(deps: AlertDeps) {
    this.#deps = deps;
  }

  get interruptedCount(): number {
    return this.#interrupted.size;
  }

  async handle(alert: AlertEvent): Promise<void> {
    const question = (alert.kind === 'recovery' || alert.kind === 'idleRecovery') && !!alert.promptId;
    if (question && this.#open.has(alert.promptId!)) return;
    if (question) this.#open.add(alert.promptId!);
    await this.#deps.setModal(1).catch(ignore);
    try {
      if (question) await this.#question(alert);
      else await this.#message(alert);
    } finally {
      if (question) this.#open.delete(alert.promptId!);
      await this.#deps.setModal(-1).catch(ignore);
    }
  }

  /**
   * The panel shows again: the interrupted questions are asked once more, except one whose
   * prompt the native side has replaced by another (`superseded`).
   */
  onShown(superseded: (alert: AlertEvent) => boolean = () => false): void {
    const again = [...this.#interrupted.values()];
    this.#interrupted.clear();
    for (const alert of again) if (!superseded(alert)) void this.handle(alert);
  }

  async #question(alert: AlertEvent): Promise<void> {
    const promptId = alert.promptId!;
    const signal = this.#deps.signal();
    const recovery = alert.kind === 'recovery';
    const answer = await this.#deps.ask(recovery ? recoveryQuestion(alert, signal) : idleQuestion(alert, signal));
    if (answer === INTERRUPTED) {
      this.#interrupted.set(promptId, alert);
      return;
    }
    this.#interrupted.delete(promptId);
    const sent = recovery
      ? this.#deps.resolveRecovery(promptId, answer as RecoveryChoice)
      : this.#deps.resolveIdleRecovery(promptId, answer as IdleRecoveryChoice);
    await sent.catch(ignore);
  }

  async #message(alert: AlertEvent): Promise<void> {
    await this.#deps.ask({
      title: text(alert.titleKey),
      message: text(alert.messageKey, alert.args ?? []),
      confirm: { label: uiText('common.ok'), value: 'ok' },
      cancel: { value: 'ok', hidden: true },
    });
    if (alert.kind === 'error') await this.#deps.clearError().catch(ignore);
  }
}
