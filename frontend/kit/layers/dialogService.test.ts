import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DialogService, type DialogQuestion } from './dialogService.svelte';

function question(title: string, extra: Partial<DialogQuestion<string>> = {}): DialogQuestion<string> {
  return { title, confirm: { label: 'OK', value: 'ok' }, cancel: { label: 'Cancel', value: 'cancel' }, ...extra };
}

describe('dialog service: dialogs', () => {
  it('a confirm asked while a confirm is shown resolves the first with false and shows the second', async () => {
    const s = new DialogService();
    const first = s.confirm({ title: 'one', confirmLabel: 'Yes' });
    const second = s.confirm({ title: 'two', confirmLabel: 'Yes' });
    await expect(first).resolves.toBe(false);
    expect(s.current?.question.title).toBe('two');
    s.current?.answer(true);
    await expect(second).resolves.toBe(true);
    expect(s.current).toBeNull();
  });

  it('a confirm replaces a shown question with its cancel value, then the queue resumes', async () => {
    const s = new DialogService();
    const q1 = s.ask(question('q1'));
    const q2 = s.ask(question('q2'));
    const c = s.confirm({ title: 'c', confirmLabel: 'Yes' });
    await expect(q1).resolves.toBe('cancel');
    expect(s.current?.question.title).toBe('c');
    s.current?.answer(true);
    await c;
    expect(s.current?.question.title).toBe('q2');
    s.current?.answer('ok');
    await expect(q2).resolves.toBe('ok');
  });

  it('two questions in a row show the second only after the first is answered', async () => {
    const s = new DialogService();
    const a = s.ask(question('a'));
    const b = s.ask(question('b', { answers: [{ label: 'Other', value: 'other' }] }));
    expect(s.current?.question.title).toBe('a');
    expect(s.queue.map((d) => d.question.title)).toEqual(['b']);
    s.current?.answer('ok');
    await expect(a).resolves.toBe('ok');
    expect(s.current?.question.title).toBe('b');
    s.current?.answer('other');
    await expect(b).resolves.toBe('other');
  });

  it('a question whose signal fired already resolves at once without showing', async () => {
    const s = new DialogService();
    const ctl = new AbortController();
    ctl.abort();
    await expect(s.ask(question('x', { signal: ctl.signal, abortValue: 'gone' }))).resolves.toBe('gone');
    await expect(s.ask(question('y', { signal: ctl.signal }))).resolves.toBe('cancel');
    expect(s.current).toBeNull();
  });

  it('an abort takes a shown question off the screen and a waiting one out of the queue', async () => {
    const s = new DialogService();
    const shownCtl = new AbortController();
    const waitingCtl = new AbortController();
    const shown = s.ask(question('shown', { signal: shownCtl.signal, abortValue: 'aborted' }));
    const waiting = s.ask(question('waiting', { signal: waitingCtl.signal }));
    const last = s.ask(question('last'));
    waitingCtl.abort();
    await expect(waiting).resolves.toBe('cancel');
    expect(s.queue.map((d) => d.question.title)).toEqual(['last']);
    shownCtl.abort();
    await expect(shown).resolves.toBe('aborted');
    expect(s.current?.question.title).toBe('last');
    s.current?.answer('ok');
    await last;
  });

  it('a dialog settles once', async () => {
    const s = new DialogService();
    const p = s.ask(question('a'));
    const d = s.current!;
    d.answer('ok');
    d.answer('cancel');
    await expect(p).resolves.toBe('ok');
  });
});

describe('dialog service: toasts', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('a toast replaced by another runs its onexpire; an undone toast does not', () => {
    const s = new DialogService();
    const expired = vi.fn();
    const undone = vi.fn();
    s.toast('one', { onexpire: expired, undo: undone });
    const two = s.toast('two', { onexpire: expired, undo: undone });
    expect(expired).toHaveBeenCalledOnce();
    s.undoToast(two);
    expect(undone).toHaveBeenCalledOnce();
    expect(expired).toHaveBeenCalledOnce();
    vi.advanceTimersByTime(20_000);
    expect(expired).toHaveBeenCalledOnce();
    expect(s.toastShown).toBeNull();
  });

  it('a toast made by a function shows the text of the language in force when read', () => {
    const s = new DialogService();
    let language = 'en';
    s.toast(() => (language === 'en' ? 'Saved' : 'Gespeichert'), { undo: () => undefined, undoLabel: () => (language === 'en' ? 'Show' : 'Zeigen') });
    expect([s.toastShown?.message, s.toastShown?.undoLabel]).toEqual(['Saved', 'Show']);
    language = 'de';
    expect([s.toastShown?.message, s.toastShown?.undoLabel]).toEqual(['Gespeichert', 'Zeigen']);
  });

  it('expires after its duration (10 s by default) and runs onexpire once', () => {
    const s = new DialogService();
    const expired = vi.fn();
    s.toast('x', { onexpire: expired });
    vi.advanceTimersByTime(9_999);
    expect(s.toastShown?.message).toBe('x');
    vi.advanceTimersByTime(1);
    expect(s.toastShown).toBeNull();
    expect(expired).toHaveBeenCalledOnce();
  });

  it('a paused toast does not expire; resuming runs the time that was left', () => {
    const s = new DialogService();
    const expired = vi.fn();
    s.toast('x', { durationMs: 8_000, onexpire: expired });
    vi.advanceTimersByTime(3_000);
    s.pauseToast();
    s.pauseToast();
    vi.advanceTimersByTime(60_000);
    s.resumeToast();
    vi.advanceTimersByTime(60_000);
    expect(expired).not.toHaveBeenCalled();
    s.resumeToast();
    vi.advanceTimersByTime(4_999);
    expect(expired).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(expired).toHaveBeenCalledOnce();
  });

  it('dismissing by another id leaves the shown toast; dismissing any runs onexpire', () => {
    const s = new DialogService();
    const expired = vi.fn();
    const id = s.toast('x', { onexpire: expired });
    s.dismissToast(id + 1000);
    expect(s.toastShown?.id).toBe(id);
    s.dismissToast();
    expect(expired).toHaveBeenCalledOnce();
    s.dismissToast();
    s.undoToast(id);
    expect(expired).toHaveBeenCalledOnce();
  });
});
