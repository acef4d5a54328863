// The webhooks pane's model: the events and their names, a webhook's draft and the input a save
// sends, the texts of its row, its deliveries and a test, and the autosave that sends a valid
// draft 600 ms after the last edit, one save after another.
import type { WebhookDeliveryView, WebhookInput, WebhookSummary, WebhookTestResult } from '../../../bridge/types';
import type { WebhookDelivery, WebhookForm } from '../../../kit/lists/webhookForm';

type EventId = WebhookInput['events'][number];
type Text = (key: string, ...args: (string | number)[]) => string;

/** The events in their fixed order, with their display names. */
export const WEBHOOK_EVENTS: readonly { id: EventId; label: string }[] = [
  { id: 'time_entry_created', label: 'Time Entry Created' },
  { id: 'time_entry_updated', label: 'Time Entry Updated' },
  { id: 'time_entry_deleted', label: 'Time Entry Deleted' },
  { id: 'time_entry_started', label: 'Time Entry Started' },
  { id: 'time_entry_stopped', label: 'Time Entry Stopped' },
  { id: 'project_created', label: 'Project Created' },
  { id: 'project_updated', label: 'Project Updated' },
  { id: 'client_created', label: 'Client Created' },
  { id: 'client_updated', label: 'Client Updated' },
];
const EVENT_ORDER = WEBHOOK_EVENTS.map((e) => e.id as string);

export function eventLabel(id: string): string | undefined {
  return WEBHOOK_EVENTS.find((e) => e.id === id)?.label;
}

export function newDraft(): WebhookForm {
  return { name: '', url: '', secret: '', removeSecret: false, events: ['time_entry_created'], active: true, retries: 3, timeoutMs: 30000 };
}

/** A stored webhook's draft: never its secret. */
export function draftOf(webhook: WebhookSummary): WebhookForm {
  return {
    name: webhook.name ?? '',
    url: webhook.url ?? '',
    secret: '',
    removeSecret: false,
    events: EVENT_ORDER.filter((e) => (webhook.events as string[]).includes(e)),
    active: webhook.isActive,
    retries: webhook.retryAttempts,
    timeoutMs: webhook.timeoutMs,
  };
}

/** A name, an https address with a host, and at least one event. */
export function draftValid(draft: WebhookForm): boolean {
  if (draft.name.trim() === '' || draft.events.length === 0) return false;
  try {
    const url = new URL(draft.url);
    return url.protocol === 'https:' && url.hostname !== '';
  } catch {
    return false;
  }
}

function truncatedWithin(value: number, min: number, max: number, fallback: number): number {
  if (!Number.isFinite(value)) return fallback;
  return Math.min(max, Math.max(min, Math.trunc(value)));
}

/** What a save sends: a typed secret, the empty text to remove a stored one, else null (kept). */
export function inputOf(draft: WebhookForm, id: string | null, secretStored: boolean): WebhookInput {
  let secret: string | null = null;
  if (draft.secret !== '') secret = draft.secret;
  else if (draft.removeSecret && id !== null && secretStored) secret = '';
  return {
    id,
    name: draft.name,
    url: draft.url,
    events: EVENT_ORDER.filter((e) => draft.events.includes(e)) as EventId[],
    isActive: draft.active,
    secret,
    retryAttempts: truncatedWithin(draft.retries, 0, 10, 0),
    timeoutMs: truncatedWithin(draft.timeoutMs, 1000, 300000, 1000),
  };
}

/** The display names of the known events, else the raw ids; empty without events. */
export function eventsText(events: readonly string[]): string {
  const known = events.map(eventLabel).filter((l): l is string => l !== undefined);
  return known.length > 0 ? known.join(', ') : events.join(',');
}

export function rowMeta(webhook: WebhookSummary, t: Text, time: (iso: string) => string): string {
  const parts: string[] = [];
  if (webhook.events.length > 0) parts.push(t('webhook.events.summary', eventsText(webhook.events)));
  const last = webhook.lastDelivery;
  if (last) parts.push(t('webhook.lastDelivery', last.at ? time(last.at) : '', t(`webhook.delivery.${last.status ?? 'pending'}`)));
  return parts.join(' · ');
}

export function rowBadge(webhook: WebhookSummary): { key: string; tone: 'warn' | 'accent' | 'meta' } {
  if (webhook.lastDelivery?.status === 'failed') return { key: 'webhook.delivery.failed', tone: 'warn' };
  return webhook.isActive ? { key: 'webhook.active', tone: 'accent' } : { key: 'webhook.inactive', tone: 'meta' };
}

/** One delivery as the editor's log shows it. */
export function deliveryRow(view: WebhookDeliveryView, t: Text): WebhookDelivery {
  const status = view.responseCode !== null ? `HTTP ${view.responseCode}` : t(`webhook.delivery.${view.status ?? 'pending'}`);
  return {
    id: view.id,
    at: view.createdAt ?? '',
    event: (view.event && eventLabel(view.event)) ?? view.event ?? '',
    status,
    payload: t('webhook.delivery.attempts', view.attempts),
    response: view.responseBody ?? '',
  };
}

export function testResultText(result: WebhookTestResult, t: Text): string {
  switch (result.kind) {
    case 'success': return t('webhook.test.success', result.statusCode ?? 200);
    case 'httpError': return t('webhook.test.httpError', result.statusCode ?? 0);
    case 'invalidUrl': return t('webhook.test.invalidURL');
    default: return t('webhook.test.error', result.message ?? '');
  }
}

export interface SavedDraft {
  /** The draft as it was sent. */
  draft: WebhookForm;
  id: string;
}

/**
 * Sends a valid draft 600 ms after the last edit; a flush sends at once. Saves run one after
 * another, each with the draft the newest edit left; a new webhook's later saves go to the id its
 * first save returned, until the next draft begins.
 */
export class WebhookAutosave {
  #save: (input: WebhookInput) => Promise<string>;
  #done: (saved: SavedDraft) => void;
  #failed: (error: unknown) => void;
  #delay: number;
  #timer: ReturnType<typeof setTimeout> | null = null;
  #pending: { draft: WebhookForm; id: string | null; secretStored: boolean } | null = null;
  #chain: Promise<void> = Promise.resolve();
  #created: string | null = null;

  constructor(save: (input: WebhookInput) => Promise<string>, done: (saved: SavedDraft) => void, failed: (error: unknown) => void, delay = 600) {
    this.#save = save;
    this.#done = done;
    this.#failed = failed;
    this.#delay = delay;
  }

  edit(draft: WebhookForm, id: string | null, secretStored: boolean): void {
    this.#pending = { draft, id, secretStored };
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = setTimeout(() => void this.flush(), this.#delay);
  }

  /** Sends the waiting draft now; resolves once every save so far has ended. */
  flush(): Promise<void> {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    const pending = this.#pending;
    this.#pending = null;
    if (pending && draftValid(pending.draft)) {
      this.#chain = this.#chain.then(async () => {
        try {
          const target = pending.id ?? this.#created;
          const id = await this.#save(inputOf(pending.draft, target, pending.secretStored));
          if (target === null) this.#created = id;
          this.#done({ draft: pending.draft, id });
        } catch (error) {
          this.#failed(error);
        }
      });
    }
    return this.#chain;
  }

  /** Sends the waiting draft, then starts another: a new one's saves create a webhook again. */
  begin(): Promise<void> {
    void this.flush();
    this.#chain = this.#chain.then(() => {
      this.#created = null;
    });
    return this.#chain;
  }

  /** Forgets the waiting draft (the webhook is being removed). */
  drop(): void {
    if (this.#timer !== null) clearTimeout(this.#timer);
    this.#timer = null;
    this.#pending = null;
  }
}
