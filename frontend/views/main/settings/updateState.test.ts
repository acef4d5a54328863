import { describe, expect, it } from 'vitest';
import type { AppSnapshot, UpdateCheck } from '../../../bridge/wire.gen';
import type { DialogQuestion } from '../../../kit/layers/dialogService.svelte';
import { UpdateState, progressPercent, updateStatus, type UpdateDeps, type UpdateProgress } from './updateState.svelte';
import { checkAndOffer, installAction } from './updates.svelte';

interface Fake {
  deps: UpdateDeps;
  calls: string[];
  emit(p: UpdateProgress): void;
  subscriptions: number;
}

function fake(over: Partial<UpdateDeps> = {}): Fake {
  const calls: string[] = [];
  let handler: ((p: UpdateProgress) => void) | null = null;
  const f: Fake = {
    calls,
    subscriptions: 0,
    emit: (p) => handler?.(p),
    deps: {
      check: async () => {
        calls.push('check');
        return { available: true, version: '0.20.0', notes: '  Faster start \n', message: null };
      },
      download: async () => {
        calls.push('download');
        return '0.20.0';
      },
      install: async () => {
        calls.push('install');
        return true;
      },
      subscribeProgress: async (h) => {
        f.subscriptions += 1;
        handler = h;
        return () => {};
      },
      errorText: (e) => String(e),
      ...over,
    },
  };
  return f;
}

describe('update state', () => {
  it('checks into an offer with trimmed notes, or up to date with the message', async () => {
    const f = fake();
    const s = new UpdateState(f.deps);
    await s.check();
    expect(s.phase).toEqual({ kind: 'available', offer: { version: '0.20.0', notes: 'Faster start' } });
    const none = new UpdateState(
      fake({ check: async (): Promise<UpdateCheck> => ({ available: false, version: null, notes: ' ', message: ' You have the latest version. ' }) }).deps,
    );
    await none.check();
    expect(none.phase).toEqual({ kind: 'upToDate', message: 'You have the latest version.' });
    const failing = new UpdateState(fake({ check: async () => Promise.reject('Could not fetch a valid release JSON from the remote') }).deps);
    await failing.check();
    expect(failing.phase).toEqual({ kind: 'failed', step: 'check', message: 'Could not fetch a valid release JSON from the remote', offer: null });
    expect(updateStatus(failing.phase)).toMatchObject({ error: true, action: null });
  });

  it('takes the shell offer only while idle or up to date, without notes, and install downloads first', async () => {
    const f = fake();
    const s = new UpdateState(f.deps);
    s.seed('0.20.0');
    expect(s.phase).toEqual({ kind: 'available', offer: { version: '0.20.0', notes: null } });
    expect(updateStatus(s.phase)).toMatchObject({ key: 'updates.available', version: '0.20.0', action: 'download' });
    s.seed('0.21.0');
    expect(s.offer?.version).toBe('0.20.0');
    await s.installNow();
    expect(f.calls).toEqual(['download', 'install']);
  });

  it('allows one step at a time and only from its state', async () => {
    let release: (v: string) => void = () => {};
    const f = fake({ download: () => new Promise<string>((r) => (release = r)) });
    const s = new UpdateState(f.deps);
    await s.install();
    await s.download();
    expect(f.calls).toEqual([]);
    s.seed('0.20.0');
    const running = s.download();
    expect(s.running).toBe(true);
    await s.check();
    await s.install();
    expect(f.calls).toEqual([]);
    release('0.20.1');
    await running;
    expect(s.phase).toEqual({ kind: 'downloaded', offer: { version: '0.20.1', notes: null } });
  });

  it('keeps the offer after a failed step, which the button retries', async () => {
    let fail = true;
    const f = fake({
      download: async () => {
        f.calls.push('download');
        if (fail) throw 'Download request failed with status: 404 Not Found';
        return '0.20.0';
      },
    });
    const s = new UpdateState(f.deps);
    s.seed('0.20.0');
    await s.installNow();
    expect(s.phase).toEqual({ kind: 'failed', step: 'download', message: 'Download request failed with status: 404 Not Found', offer: { version: '0.20.0', notes: null } });
    expect(updateStatus(s.phase)).toMatchObject({ key: 'updates.failed', error: true, action: 'download' });
    expect(f.calls).toEqual(['download']);
    fail = false;
    await s.installNow();
    expect(f.calls).toEqual(['download', 'download', 'install']);
  });

  it('stays downloaded when the install action was not allowed', async () => {
    const f = fake({ install: async () => false });
    const s = new UpdateState(f.deps);
    s.seed('0.20.0');
    await s.download();
    await s.install();
    expect(s.phase.kind).toBe('downloaded');
  });

  it('subscribes to the progress once and clears it when a download starts and a step ends', async () => {
    let release: (v: string) => void = () => {};
    const f = fake({ download: () => new Promise<string>((r) => (release = r)) });
    const s = new UpdateState(f.deps);
    await s.check();
    f.emit({ downloaded: 5, total: 10, installing: false });
    expect(s.progress).not.toBeNull();
    const running = s.download();
    expect(s.progress).toBeNull();
    f.emit({ downloaded: 1_048_576, total: 3_145_728, installing: false });
    expect(progressPercent(s.progress)).toBe(33);
    release('0.20.0');
    await running;
    expect(s.progress).toBeNull();
    expect(f.subscriptions).toBe(1);
  });

  it('rounds the meter to whole percent, full while installing, none without a total', () => {
    expect(progressPercent({ downloaded: 2, total: 3, installing: false })).toBe(67);
    expect(progressPercent({ downloaded: 2, total: null, installing: false })).toBeNull();
    expect(progressPercent({ downloaded: 0, total: null, installing: true })).toBe(100);
    expect(progressPercent(null)).toBeNull();
  });
});

const snapshotWith = (ids: string[]) => ({ timers: ids.map((entryId) => ({ entryId })) }) as unknown as AppSnapshot;

describe('install action', () => {
  it('asks before restarting running timers and sends their ids; Later installs nothing', async () => {
    const installs: string[][] = [];
    const questions: DialogQuestion<boolean>[] = [];
    let answer = false;
    const deps = {
      paneActive: () => true,
      snapshot: async () => snapshotWith(['E1', 'E2']),
      ask: async (q: DialogQuestion<boolean>) => {
        questions.push(q);
        return answer;
      },
      install: async (ids: string[]) => installs.push(ids),
      signal: () => undefined,
    };
    expect(await installAction(deps)).toBe(false);
    expect(installs).toEqual([]);
    expect(questions[0]).toMatchObject({ tone: 'irreversible', confirm: { value: true }, cancel: { value: false } });
    answer = true;
    expect(await installAction(deps)).toBe(true);
    expect(installs).toEqual([['E1', 'E2']]);
    expect(await installAction({ ...deps, snapshot: async () => snapshotWith([]) })).toBe(true);
    expect(installs.at(-1)).toEqual([]);
    expect(questions).toHaveLength(2);
  });

  it('is refused while the pane is not in front, also after the question', async () => {
    let active = false;
    const installs: string[][] = [];
    const deps = {
      paneActive: () => active,
      snapshot: async () => snapshotWith(['E1']),
      ask: async () => {
        active = false;
        return true;
      },
      install: async (ids: string[]) => installs.push(ids),
      signal: () => undefined,
    };
    expect(await installAction(deps)).toBe(false);
    active = true;
    expect(await installAction(deps)).toBe(false);
    expect(installs).toEqual([]);
  });
});

describe('check and offer', () => {
  it('offers a found release and installs it on yes; no question while another is pending', async () => {
    const f = fake();
    const s = new UpdateState(f.deps);
    let asked = 0;
    await checkAndOffer(s, { questionPending: () => false, ask: async () => (asked++, true), signal: () => undefined });
    expect(asked).toBe(1);
    expect(f.calls).toEqual(['check', 'download', 'install']);
    const g = fake();
    const t = new UpdateState(g.deps);
    await checkAndOffer(t, { questionPending: () => true, ask: async () => (asked++, true), signal: () => undefined });
    expect(asked).toBe(1);
    expect(g.calls).toEqual(['check']);
    expect(t.phase.kind).toBe('available');
  });
});
