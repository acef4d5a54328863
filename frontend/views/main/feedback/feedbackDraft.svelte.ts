// The main window's one feedback draft: the form's fields, the send and the mail fallback. The
// message stays when the dialog closes without sending.
import { emailInvalid, feedbackProblem, logsGoAlong, mailTarget, type FeedbackKind, type FeedbackProblem } from './feedbackModel';

export interface FeedbackDeps {
  send: (kind: FeedbackKind, message: string, email: string | null, system: string | null, includeLogs: boolean) => Promise<void>;
  openExternal: (target: string) => Promise<void>;
  /** Closes the dialog after a message arrived. */
  close: () => void;
  /** The thanks after a message arrived. */
  thank: () => void;
  /** A mail that could not be handed to the mail program. */
  mailFailed: (error: unknown) => void;
  systemLine: () => string;
  mailSubject: () => string;
  mailbox: string;
}

export class FeedbackDraft {
  kind = $state<FeedbackKind>('bug');
  message = $state('');
  email = $state('');
  includeSystem = $state(true);
  includeLogs = $state(false);
  emailLeft = $state(false);
  failed = $state(false);
  sending = $state(false);

  readonly #deps: FeedbackDeps;

  constructor(deps: FeedbackDeps) {
    this.#deps = deps;
  }

  get problem(): FeedbackProblem | null {
    return feedbackProblem(this.message, this.email);
  }

  get showEmailError(): boolean {
    return this.emailLeft && emailInvalid(this.email);
  }

  get logs(): boolean {
    return logsGoAlong(this.kind, this.includeLogs);
  }

  /** The version and system line that goes along when system details are on. */
  get systemLine(): string {
    return this.#deps.systemLine();
  }

  /** The dialog holds input while there is a message. */
  get dirty(): boolean {
    return this.message.trim() !== '';
  }

  /** Sends the draft; true when it arrived. */
  async send(): Promise<boolean> {
    if (this.sending) return false;
    if (this.problem !== null) {
      this.emailLeft = true;
      return false;
    }
    const email = this.email.trim();
    this.sending = true;
    this.failed = false;
    try {
      await this.#deps.send(this.kind, this.message.trim(), email === '' ? null : email, this.includeSystem ? this.systemLine : null, this.logs);
    } catch {
      this.failed = true;
      return false;
    } finally {
      this.sending = false;
    }
    this.#deps.close();
    this.message = '';
    this.includeLogs = false;
    this.#deps.thank();
    return true;
  }

  async mail(): Promise<void> {
    const target = mailTarget(this.#deps.mailbox, this.#deps.mailSubject(), this.message, this.includeSystem ? this.systemLine : null);
    try {
      await this.#deps.openExternal(target);
    } catch (error) {
      this.#deps.mailFailed(error);
    }
  }
}
