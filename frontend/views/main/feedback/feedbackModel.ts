// The feedback form's rules: what a draft may send, what goes along with it, and the mail that
// takes its place when sending does not work.

export type FeedbackKind = 'bug' | 'idea' | 'other';
export const FEEDBACK_KINDS: readonly FeedbackKind[] = ['bug', 'idea', 'other'];
export const MESSAGE_MAX = 8000;
export const EMAIL_MAX = 254;

export type FeedbackProblem = 'empty' | 'tooLong' | 'email';

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** A trimmed address that is given and cannot be one. */
export function emailInvalid(email: string): boolean {
  const trimmed = email.trim();
  return trimmed !== '' && (trimmed.length > EMAIL_MAX || !EMAIL.test(trimmed));
}

/** The first thing that keeps a draft from being sent, or null. */
export function feedbackProblem(message: string, email: string): FeedbackProblem | null {
  if (message.trim() === '') return 'empty';
  if ([...message].length > MESSAGE_MAX) return 'tooLong';
  if (emailInvalid(email)) return 'email';
  return null;
}

/** Logs go along only with a bug report. */
export const logsGoAlong = (kind: FeedbackKind, includeLogs: boolean) => kind === 'bug' && includeLogs;

export interface SentFacts {
  email: string;
  includeSystem: boolean;
  logs: boolean;
}

/** The kit keys of the "what is sent" box: its summary and its lines. */
export function sentKeys({ email, includeSystem, logs }: SentFacts): { summary: string; lines: string[] } {
  const lines = [email.trim() !== '' ? 'feedback.sent.messageEmail' : 'feedback.sent.message'];
  if (includeSystem) lines.push('feedback.sent.system');
  if (logs) lines.push('feedback.sent.logs');
  lines.push('feedback.sent.nothingElse');
  const summary = includeSystem && logs ? 'feedback.sent.textSystemLogs' : includeSystem ? 'feedback.sent.textSystem' : 'feedback.sent.textOnly';
  return { summary, lines };
}

/** The "mailto:" address of a draft sent by mail. */
export function mailTarget(mailbox: string, subject: string, message: string, systemLine: string | null): string {
  const body = message.trim() + (systemLine === null ? '' : `\n\n--\n${systemLine}`);
  return `mailto:${mailbox}?subject=${encodeURIComponent(subject)}&body=${encodeURIComponent(body)}`;
}
