import { describe, expect, it, vi } from 'vitest';
import { FeedbackDraft, type FeedbackDeps } from './feedbackDraft.svelte';
import { emailInvalid, feedbackProblem, mailTarget, sentKeys } from './feedbackModel';

describe('feedback validation', () => {
  const ok = 'a@b.de';
  it.each([
    ['a'.repeat(8000), ok, null],
    ['a'.repeat(8001), ok, 'tooLong'],
    ['😀'.repeat(8000), ok, null],
    ['  \n\t ', ok, 'empty'],
    ['', 'broken', 'empty'],
    ['hello', '', null],
    ['hello', '   ', null],
    ['hello', ' me@example.com ', null],
    ['hello', 'me@example', 'email'],
    ['hello', 'me@@example.com', 'email'],
    ['hello', 'me example@x.de', 'email'],
    ['hello', `${'a'.repeat(244)}@example.de`, 'email'],
    ['hello', `${'a'.repeat(243)}@example.de`, null],
  ])('%#: %j with %j', (message, email, problem) => {
    expect(feedbackProblem(message, email)).toBe(problem);
  });

  it('judges an address only once it is given', () => {
    expect([emailInvalid(''), emailInvalid('x'), emailInvalid('x@y.z')]).toEqual([false, true, false]);
  });

  it.each([
    [{ email: '', includeSystem: true, logs: true }, 'feedback.sent.textSystemLogs', ['feedback.sent.message', 'feedback.sent.system', 'feedback.sent.logs', 'feedback.sent.nothingElse']],
    [{ email: 'a@b.de', includeSystem: true, logs: false }, 'feedback.sent.textSystem', ['feedback.sent.messageEmail', 'feedback.sent.system', 'feedback.sent.nothingElse']],
    [{ email: ' ', includeSystem: false, logs: false }, 'feedback.sent.textOnly', ['feedback.sent.message', 'feedback.sent.nothingElse']],
  ])('what is sent: %j', (facts, summary, lines) => {
    expect(sentKeys(facts)).toEqual({ summary, lines });
  });

  it('writes the mail with the subject and the message, and the system line after a separator', () => {
    expect(mailTarget('fb@tavo.example', 'Tavo: Feedback', '  Hi & bye?\n', 'Tavo 1.0 (b) · Linux (X11)')).toBe(
      'mailto:fb@tavo.example?subject=Tavo%3A%20Feedback&body=Hi%20%26%20bye%3F%0A%0A--%0ATavo%201.0%20(b)%20%C2%B7%20Linux%20(X11)',
    );
    expect(mailTarget('fb@tavo.example', 'S', 'x', null)).toBe('mailto:fb@tavo.example?subject=S&body=x');
  });
});

describe('feedback draft', () => {
  function draft(send: FeedbackDeps['send'] = async () => undefined) {
    const deps = {
      send: vi.fn(send),
      openExternal: vi.fn(async () => undefined),
      close: vi.fn(),
      thank: vi.fn(),
      mailFailed: vi.fn(),
      systemLine: () => 'Tavo 0.19.2 (—) · Linux (X11)',
      mailSubject: () => 'Tavo: Feedback',
      mailbox: 'fb@tavo.example',
    };
    return { d: new FeedbackDraft(deps), deps };
  }

  it('sends trimmed texts, closes, resets message and logs, and thanks', async () => {
    const { d, deps } = draft();
    d.message = '  It broke  ';
    d.email = ' me@example.com ';
    d.includeLogs = true;
    expect(d.dirty).toBe(true);
    expect(await d.send()).toBe(true);
    expect(deps.send).toHaveBeenCalledWith('bug', 'It broke', 'me@example.com', 'Tavo 0.19.2 (—) · Linux (X11)', true);
    expect([d.message, d.includeLogs, d.email, d.dirty]).toEqual(['', false, ' me@example.com ', false]);
    expect(deps.close).toHaveBeenCalledOnce();
    expect(deps.thank).toHaveBeenCalledOnce();
  });

  it('drops the logs when the kind is no longer a bug, and the system line when off', async () => {
    const { d, deps } = draft();
    d.message = 'An idea';
    d.includeLogs = true;
    d.kind = 'idea';
    d.includeSystem = false;
    expect(d.logs).toBe(false);
    await d.send();
    expect(deps.send).toHaveBeenCalledWith('idea', 'An idea', null, null, false);
  });

  it('a problem only marks the address as left', async () => {
    const { d, deps } = draft();
    d.message = 'x';
    d.email = 'me@example';
    expect(d.showEmailError).toBe(false);
    expect(await d.send()).toBe(false);
    expect(d.showEmailError).toBe(true);
    expect(deps.send).not.toHaveBeenCalled();
  });

  it('a failed send keeps the text and offers mail', async () => {
    const { d, deps } = draft(async () => Promise.reject('feedback not sent: offline'));
    d.message = 'Keep me';
    expect(await d.send()).toBe(false);
    expect([d.failed, d.sending, d.message]).toEqual([true, false, 'Keep me']);
    expect(deps.close).not.toHaveBeenCalled();
    await d.mail();
    expect(deps.openExternal).toHaveBeenCalledWith(
      'mailto:fb@tavo.example?subject=Tavo%3A%20Feedback&body=Keep%20me%0A%0A--%0ATavo%200.19.2%20(%E2%80%94)%20%C2%B7%20Linux%20(X11)',
    );
    deps.openExternal.mockRejectedValueOnce('no mail program');
    await d.mail();
    expect(deps.mailFailed).toHaveBeenCalledWith('no mail program');
  });
});
