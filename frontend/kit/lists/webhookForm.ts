// One webhook's form in the settings, as the editor passes it to its owner.

export interface WebhookForm {
  name: string;
  url: string;
  events: string[];
  /** A new secret typed in, or empty. */
  secret: string;
  /** The stored secret is marked for removal. */
  removeSecret: boolean;
  active: boolean;
  retries: number;
  timeoutMs: number;
}

export interface WebhookDelivery {
  id: string;
  at: string;
  event: string;
  status: string;
  payload: string;
  response: string;
}

export const RETRIES_MIN = 1;
export const RETRIES_MAX = 10;
export const TIMEOUT_MIN_S = 1;
export const TIMEOUT_MAX_S = 120;

export function timeoutSeconds(form: WebhookForm): number {
  return Math.round(form.timeoutMs / 1000);
}

/** The timeout is edited in seconds and stored in milliseconds. */
export function withTimeoutSeconds(form: WebhookForm, seconds: number): WebhookForm {
  return { ...form, timeoutMs: seconds * 1000 };
}

/** Events in the order the owner lists them, with one toggled. */
export function toggleEvent(form: WebhookForm, event: string, on: boolean, order: readonly string[]): WebhookForm {
  const chosen = new Set(form.events);
  if (on) chosen.add(event);
  else chosen.delete(event);
  return { ...form, events: order.filter((e) => chosen.has(e)) };
}

/** The secret's mark beside its label: stored (and not being removed) or optional. */
export function secretMarkKey(form: WebhookForm, stored: boolean): string {
  return stored && !form.removeSecret ? 'webhook.secretStored' : 'webhook.secretOptional';
}

/** The secret's hint: what happens on save when it is marked for removal, else what it does. */
export function secretHintKey(form: WebhookForm): string {
  return form.removeSecret ? 'webhook.secretWillBeRemoved' : 'webhook.secretHint';
}
