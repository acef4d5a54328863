import { describe, expect, it } from 'vitest';
import { secretHintKey, secretMarkKey, timeoutSeconds, toggleEvent, withTimeoutSeconds, type WebhookForm } from './webhookForm';

const form: WebhookForm = { name: 'n8n', url: 'https://x', events: ['b'], secret: '', removeSecret: false, active: true, retries: 3, timeoutMs: 10_000 };

describe('webhook form', () => {
  it('keeps the timeout in milliseconds and shows seconds', () => {
    expect(timeoutSeconds(form)).toBe(10);
    expect(withTimeoutSeconds(form, 45).timeoutMs).toBe(45_000);
  });

  it('keeps the events in the owner order', () => {
    expect(toggleEvent(form, 'a', true, ['a', 'b', 'c']).events).toEqual(['a', 'b']);
    expect(toggleEvent(form, 'b', false, ['a', 'b', 'c']).events).toEqual([]);
  });

  const cases: { stored: boolean; remove: boolean; mark: string; hint: string }[] = [
    { stored: true, remove: false, mark: 'webhook.secretStored', hint: 'webhook.secretHint' },
    { stored: true, remove: true, mark: 'webhook.secretOptional', hint: 'webhook.secretWillBeRemoved' },
    { stored: false, remove: false, mark: 'webhook.secretOptional', hint: 'webhook.secretHint' },
  ];
  for (const c of cases) {
    it(`secret stored=${c.stored} removing=${c.remove}`, () => {
      const f = { ...form, removeSecret: c.remove };
      expect([secretMarkKey(f, c.stored), secretHintKey(f)]).toEqual([c.mark, c.hint]);
    });
  }
});
