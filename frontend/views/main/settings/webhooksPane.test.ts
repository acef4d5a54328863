import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { WebhookDeliveryView, WebhookInput, WebhookSummary } from '../../../bridge/types';
import {
  WebhookAutosave,
  deliveryRow,
  draftOf,
  draftValid,
  eventsText,
  inputOf,
  newDraft,
  rowBadge,
  rowMeta,
  testResultText,
} from './webhooksPane.svelte';

const t = (key: string, ...args: (string | number)[]) => (args.length ? `<${key}:${args.join('|')}>` : `<${key}>`);
const summary = (over: Partial<WebhookSummary> = {}): WebhookSummary => ({
  id: 'w1', name: 'Billing', url: 'https://hooks.example.com/t', events: ['project_created', 'time_entry_started'],
  isActive: true, retryAttempts: 3, timeoutMs: 30000, hasSecret: true, createdAt: null, updatedAt: null, lastDelivery: null, ...over,
});

describe('webhook drafts', () => {
  it('a new draft and a stored one, never with the stored secret, events in the fixed order', () => {
    expect(newDraft()).toEqual({ name: '', url: '', secret: '', removeSecret: false, events: ['time_entry_created'], active: true, retries: 3, timeoutMs: 30000 });
    expect(draftOf(summary())).toMatchObject({ name: 'Billing', secret: '', events: ['time_entry_started', 'project_created'] });
  });

  const validity: [string, Partial<ReturnType<typeof newDraft>>, boolean][] = [
    ['complete', { name: 'A', url: 'https://x.example/h' }, true],
    ['blank name', { name: '  ', url: 'https://x.example/h' }, false],
    ['http', { name: 'A', url: 'http://x.example/h' }, false],
    ['no host', { name: 'A', url: 'https://' }, false],
    ['not a URL', { name: 'A', url: 'x.example' }, false],
    ['no events', { name: 'A', url: 'https://x.example/h', events: [] }, false],
  ];
  for (const [name, over, valid] of validity) it(`is ${valid ? '' : 'not '}saved when ${name}`, () => expect(draftValid({ ...newDraft(), ...over })).toBe(valid));

  it('sends a typed secret, the empty text to remove a stored one, else null; numbers within their limits', () => {
    const base = { ...newDraft(), name: 'A', url: 'https://x.example/h', events: ['client_created', 'time_entry_created'] };
    expect(inputOf({ ...base, secret: 's3' }, null, false)).toEqual<WebhookInput>({
      id: null, name: 'A', url: 'https://x.example/h', events: ['time_entry_created', 'client_created'], isActive: true, secret: 's3', retryAttempts: 3, timeoutMs: 30000,
    });
    expect(inputOf({ ...base, removeSecret: true }, 'w1', true).secret).toBe('');
    expect(inputOf({ ...base, removeSecret: true }, null, true).secret).toBeNull();
    expect(inputOf(base, 'w1', true).secret).toBeNull();
    expect(inputOf({ ...base, retries: 12.7, timeoutMs: 400000 }, 'w1', false)).toMatchObject({ retryAttempts: 10, timeoutMs: 300000 });
    expect(inputOf({ ...base, retries: Number.NaN, timeoutMs: Number.NaN }, 'w1', false)).toMatchObject({ retryAttempts: 0, timeoutMs: 1000 });
    expect(inputOf({ ...base, retries: -2.5, timeoutMs: 1500.9 }, 'w1', false)).toMatchObject({ retryAttempts: 0, timeoutMs: 1500 });
  });
});

describe('webhook texts', () => {
  it('names the known events, else the raw ids', () => {
    expect(eventsText(['project_created', 'nonsense'])).toBe('Project Created');
    expect(eventsText(['a', 'b'])).toBe('a,b');
    expect(eventsText([])).toBe('');
  });

  it("a row's meta and badge", () => {
    const time = (iso: string) => `@${iso}`;
    expect(rowMeta(summary(), t, time)).toBe('<webhook.events.summary:Project Created, Time Entry Started>');
    const failed = summary({ events: [], lastDelivery: { status: 'failed', responseCode: 500, at: '2026-01-01T10:00:00Z' } });
    expect(rowMeta(failed, t, time)).toBe('<webhook.lastDelivery:@2026-01-01T10:00:00Z|<webhook.delivery.failed>>');
    expect(rowBadge(failed)).toEqual({ key: 'webhook.delivery.failed', tone: 'warn' });
    expect(rowBadge(summary())).toEqual({ key: 'webhook.active', tone: 'accent' });
    expect(rowBadge(summary({ isActive: false }))).toEqual({ key: 'webhook.inactive', tone: 'meta' });
  });

  it("a delivery's status is its HTTP code when it has one, else its state", () => {
    const view = (over: Partial<WebhookDeliveryView>): WebhookDeliveryView => ({
      id: 'd', webhookId: 'w1', event: 'time_entry_stopped', status: 'retrying', attempts: 2, responseCode: null, responseBody: null,
      createdAt: '2026-01-01T10:00:00Z', lastAttemptAt: null, nextRetryAt: null, ...over,
    });
    expect(deliveryRow(view({}), t)).toMatchObject({ event: 'Time Entry Stopped', status: '<webhook.delivery.retrying>', payload: '<webhook.delivery.attempts:2>', response: '' });
    expect(deliveryRow(view({ responseCode: 404, event: 'odd', responseBody: 'nope' }), t)).toMatchObject({ event: 'odd', status: 'HTTP 404', response: 'nope' });
    expect(deliveryRow(view({ status: null }), t).status).toBe('<webhook.delivery.pending>');
  });

  it('a test result in words', () => {
    expect(testResultText({ kind: 'success', statusCode: 204, message: null }, t)).toBe('<webhook.test.success:204>');
    expect(testResultText({ kind: 'success', statusCode: null, message: null }, t)).toBe('<webhook.test.success:200>');
    expect(testResultText({ kind: 'httpError', statusCode: null, message: null }, t)).toBe('<webhook.test.httpError:0>');
    expect(testResultText({ kind: 'invalidUrl', statusCode: null, message: null }, t)).toBe('<webhook.test.invalidURL>');
    expect(testResultText({ kind: 'error', statusCode: null, message: 'The request timed out.' }, t)).toBe('<webhook.test.error:The request timed out.>');
  });
});

describe('webhook autosave', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const valid = { ...newDraft(), name: 'A', url: 'https://x.example/h' };

  it('saves a valid draft 600 ms after the last edit, and a new one keeps the id its first save got', async () => {
    const sent: WebhookInput[] = [];
    const done: string[] = [];
    const autosave = new WebhookAutosave(async (input) => (sent.push(input), 'new-id'), (s) => done.push(s.id), () => undefined);
    autosave.edit({ ...valid, name: 'A' }, null, false);
    vi.advanceTimersByTime(500);
    autosave.edit({ ...valid, name: 'AB' }, null, false);
    vi.advanceTimersByTime(599);
    expect(sent).toEqual([]);
    vi.advanceTimersByTime(1);
    await autosave.flush();
    expect(sent.map((i) => [i.id, i.name])).toEqual([[null, 'AB']]);
    autosave.edit({ ...valid, name: 'ABC' }, null, false);
    await autosave.flush();
    expect(sent.map((i) => [i.id, i.name])).toEqual([[null, 'AB'], ['new-id', 'ABC']]);
    await autosave.begin();
    autosave.edit({ ...valid, name: 'Other' }, null, false);
    await autosave.flush();
    expect(sent[2]!.id).toBeNull();
    expect(done).toEqual(['new-id', 'new-id', 'new-id']);
  });

  it('an invalid draft is not sent, a dropped one neither, and a failure is reported', async () => {
    const sent: WebhookInput[] = [];
    const failures: unknown[] = [];
    const autosave = new WebhookAutosave(async (input) => {
      sent.push(input);
      throw 'Webhook URL must use HTTPS';
    }, () => undefined, (e) => failures.push(e));
    autosave.edit({ ...valid, url: 'http://x.example' }, 'w1', false);
    await autosave.flush();
    autosave.edit(valid, 'w1', false);
    autosave.drop();
    vi.advanceTimersByTime(1000);
    await autosave.flush();
    expect(sent).toEqual([]);
    autosave.edit(valid, 'w1', false);
    await autosave.flush();
    expect(failures).toEqual(['Webhook URL must use HTTPS']);
  });
});
