import { afterEach, describe, expect, it, vi } from 'vitest';
import type { AlertEvent } from '../../bridge/events';
import type { AppSnapshot, BackfillProposal, DayTimeline } from '../../bridge/types';
import { DialogService, type DialogQuestion } from '../../kit/layers/dialogService.svelte';
import { INTERRUPTED, PanelAlerts } from './alerts';
import { PanelMainState } from './main/panelMain.svelte';
import { PanelStore } from './panelStore.svelte';
import { TouchThrottle, highlightDelay, reportReadyWhenListening, wantedHeight } from './protocol';

afterEach(() => vi.useRealTimers());

describe('panel height', () => {
  const cases: Array<[string, number | null, boolean, boolean, number]> = [
    ['nothing reported yet', null, false, false, 720],
    ['nothing reported, window mode', null, false, true, 748],
    ['a short content', 300, false, false, 480],
    ['a tall content', 900, false, false, 720],
    ['rounded to a whole number', 600.4, false, false, 600],
    ['not a number', Number.NaN, false, false, 720],
    ['zero', 0, false, false, 720],
    ['onboarding', 300, true, false, 540],
    ['onboarding, window mode', 900, true, true, 568],
  ];
  it.each(cases)('%s', (_name, content, onboarding, windowMode, height) => {
    expect(wantedHeight(content, onboarding, windowMode)).toBe(height);
  });
});

describe('touch throttle', () => {
  it('sends the first touch and then at most one per 10 s', () => {
    const t = new TouchThrottle();
    expect([t.touch(5), t.touch(6), t.touch(9_999), t.touch(10_005), t.touch(15_000), t.touch(20_005)]).toEqual([
      true, false, false, true, false, true,
    ]);
  });
});

describe('ready report', () => {
  // A listener whose registration the test settles by hand.
  function pending() {
    let settle!: (ok: boolean) => void;
    const promise = new Promise<() => void>((resolve, reject) => {
      settle = (ok) => (ok ? resolve(() => undefined) : reject(new Error('refused')));
    });
    return { promise, settle };
  }

  it.each([
    { name: 'every listener registered', outcomes: [true, true, true], mounted: true, reported: true },
    { name: 'one listener refused', outcomes: [true, false, true], mounted: true, reported: true },
    { name: 'the page gone meanwhile', outcomes: [true, true, true], mounted: false, reported: false },
  ])('waits for the listeners: $name', async ({ outcomes, mounted, reported }) => {
    const listeners = outcomes.map((ok) => ({ ok, ...pending() }));
    const last = listeners.pop()!;
    const ready = vi.fn(() => Promise.resolve());
    const done = reportReadyWhenListening([...listeners, last].map((l) => l.promise), ready, () => mounted);
    for (const l of listeners) l.settle(l.ok);
    await Promise.resolve();
    await Promise.resolve();
    expect(ready).not.toHaveBeenCalled();
    last.settle(last.ok);
    await done;
    expect(ready).toHaveBeenCalledTimes(reported ? 1 : 0);
  });

  it('ignores a failed report', async () => {
    await expect(reportReadyWhenListening([], () => Promise.reject(new Error('no shell')), () => true)).resolves.toBeUndefined();
  });
});

describe('highlight delay', () => {
  it('lasts until its end, at most 10 s, 3 s without time left', () => {
    expect(highlightDelay('1970-01-01T00:00:05.000Z', 1_000)).toBe(4_000);
    expect(highlightDelay('1970-01-01T00:01:00.000Z', 0)).toBe(10_000);
    expect(highlightDelay('1970-01-01T00:00:01.000Z', 5_000)).toBe(3_000);
    expect(highlightDelay(null, 0)).toBe(3_000);
  });
});

function snap(panel: Record<string, unknown>): AppSnapshot {
  return {
    panel: { period: 'thisMonth', clients: [], defaultExpandedClientIds: ['a'], highlight: null, firstPlayProjectId: null, ...panel },
  } as unknown as AppSnapshot;
}

describe('panel store', () => {
  it('follows the defaults at the first snapshot and at each period change, the user until then', () => {
    const store = new PanelStore({ closeOverlays: () => undefined });
    store.sync(snap({}));
    expect([...store.expandedClients]).toEqual(['a']);
    store.toggleClient('b');
    store.toggleProject('p');
    store.sync(snap({ defaultExpandedClientIds: ['c'] }));
    expect([...store.expandedClients]).toEqual(['a', 'b']);
    store.sync(snap({ period: 'custom', defaultExpandedClientIds: ['c'] }));
    expect([...store.expandedClients]).toEqual(['c']);
    expect(store.expandedProjects.size).toBe(0);
  });

  it('resets at a new opening only', () => {
    const store = new PanelStore({ closeOverlays: () => undefined });
    store.sync(snap({}));
    store.onShown(1, snap({}));
    store.toggleClient('b');
    store.onShown(1, snap({}));
    expect(store.expandedClients.has('b')).toBe(true);
    store.onShown(2, snap({}));
    expect([...store.expandedClients]).toEqual(['a']);
  });

  it('closes, aborts and scrolls up on a hide', () => {
    const closeOverlays = vi.fn();
    const store = new PanelStore({ closeOverlays });
    store.sync(snap({}));
    const signal = store.questionSignal;
    store.toggleProject('p');
    store.toggleClient('z');
    store.onHidden(snap({ defaultExpandedClientIds: ['d'] }));
    expect(signal.aborted).toBe(true);
    expect(store.questionSignal.aborted).toBe(false);
    expect(closeOverlays).toHaveBeenCalledOnce();
    expect([...store.expandedClients]).toEqual(['d']);
    expect(store.expandedProjects.size).toBe(0);
    expect(store.scrollEpoch).toBe(1);
  });

  it('shows a highlight once, opens its client and project, and clears it after its time', () => {
    vi.useFakeTimers();
    vi.setSystemTime(0);
    const store = new PanelStore({ closeOverlays: () => undefined });
    const highlight = { entryId: 'e', clientId: 'k', projectId: 'p', until: '1970-01-01T00:00:04.000Z' };
    store.sync(snap({ highlight }));
    expect(store.highlight).toEqual(highlight);
    expect(store.expandedClients.has('k') && store.expandedProjects.has('p')).toBe(true);
    vi.advanceTimersByTime(3_999);
    expect(store.highlight).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(store.highlight).toBeNull();
    store.sync(snap({ highlight }));
    expect(store.highlight).toBeNull();
  });

  it('opens the client of the first project to play', () => {
    const store = new PanelStore({ closeOverlays: () => undefined });
    store.sync(snap({ clients: [{ id: 'k', projects: [{ id: 'p' }] }], firstPlayProjectId: 'p', defaultExpandedClientIds: [] }));
    expect([...store.expandedClients]).toEqual(['k']);
  });
});

describe('panel alerts', () => {
  const recovery: AlertEvent = { kind: 'recovery', titleKey: 'recovery.title', messageKey: 'recovery.message', args: [], promptId: 'r1' };

  function harness() {
    const dialogs = new DialogService();
    const log: string[] = [];
    let controller = new AbortController();
    const alerts = new PanelAlerts({
      setModal: async (d) => void log.push(`modal ${d > 0 ? '+1' : '-1'}`),
      ask: (q: DialogQuestion<string>) => {
        log.push('ask');
        return dialogs.ask(q);
      },
      resolveRecovery: async (id, c) => void log.push(`resolve_recovery ${id} ${c}`),
      resolveIdleRecovery: async (id, c) => void log.push(`resolve_idle_recovery ${id} ${c}`),
      clearError: async () => void log.push('clear_error'),
      signal: () => controller.signal,
    });
    const hide = () => {
      controller.abort();
      controller = new AbortController();
    };
    return { dialogs, log, alerts, hide };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it('wraps a question in the modal count and sends the answer', async () => {
    const { dialogs, log, alerts } = harness();
    const done = alerts.handle(recovery);
    await settle();
    expect(log).toEqual(['modal +1', 'ask']);
    dialogs.current!.answer('discard');
    await done;
    expect(log).toEqual(['modal +1', 'ask', 'resolve_recovery r1 discard', 'modal -1']);
  });

  it('leaves a question that a hide interrupts unanswered and asks it again at the next opening', async () => {
    const { dialogs, log, alerts, hide } = harness();
    const done = alerts.handle(recovery);
    await settle();
    hide();
    await done;
    expect(log).toEqual(['modal +1', 'ask', 'modal -1']);
    expect(log.some((l) => l.startsWith('resolve'))).toBe(false);
    expect(alerts.interruptedCount).toBe(1);
    alerts.onShown();
    await settle();
    expect(log.slice(3)).toEqual(['modal +1', 'ask']);
    dialogs.current!.answer(dialogs.current!.question.cancel.value);
    await settle();
    await settle();
    expect(log.slice(5)).toEqual(['resolve_recovery r1 stopAtHeartbeat', 'modal -1']);
    expect(alerts.interruptedCount).toBe(0);
  });

  it('does not ask a superseded question again', async () => {
    const { log, alerts, hide } = harness();
    const done = alerts.handle({ ...recovery, kind: 'idleRecovery', promptId: 'i1' });
    await settle();
    hide();
    await done;
    alerts.onShown(() => true);
    await settle();
    expect(log).toEqual(['modal +1', 'ask', 'modal -1']);
  });

  it('sends the idle answers', async () => {
    const { dialogs, log, alerts } = harness();
    const done = alerts.handle({ ...recovery, kind: 'idleRecovery', promptId: 'i1' });
    await settle();
    expect(dialogs.current!.question.cancel).toMatchObject({ value: 'asBreak', hidden: true });
    dialogs.current!.answer('keep');
    await done;
    expect(log).toContain('resolve_idle_recovery i1 keep');
  });

  it('shows a message box and clears an error after it', async () => {
    const { dialogs, log, alerts } = harness();
    const done = alerts.handle({ kind: 'error', titleKey: 't', messageKey: 'm', args: [], promptId: null });
    await settle();
    dialogs.current!.answer('ok');
    await done;
    expect(log).toEqual(['modal +1', 'ask', 'clear_error', 'modal -1']);
    const info = alerts.handle({ kind: 'recovery', titleKey: 't', messageKey: 'm', args: [], promptId: null });
    await settle();
    dialogs.current!.answer('ok');
    await info;
    expect(log.slice(4)).toEqual(['modal +1', 'ask', 'modal -1']);
  });

  it('never sends the interruption as an answer', () => {
    expect(['resume', 'stopAtHeartbeat', 'discard', 'asBreak', 'keep', 'discardStop']).not.toContain(INTERRUPTED);
  });
});

describe('overlays', () => {
  it('reads the kinds it knows and which of them open a sheet', async () => {
    const { asOverlay, opensSheet } = await import('./overlays');
    expect(asOverlay({ kind: 'editEntry', entryId: 'e1' })).toEqual({ kind: 'editEntry', entryId: 'e1' });
    expect(asOverlay({ kind: 'editEntry', entryId: '' })).toEqual({ kind: 'editEntry', entryId: null });
    expect(asOverlay({ kind: 'somethingElse' })).toBeNull();
    expect(asOverlay(null)).toBeNull();
    expect(['manualEntry', 'assignMeetings', 'editEntry', 'nudgeCard'].every((k) => opensSheet(k as never))).toBe(true);
    expect(opensSheet('addClient') || opensSheet('onboardingSetup')).toBe(false);
  });
});

describe('panel main view state', () => {
  const memory = () => {
    const items = new Map<string, string>();
    return { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) } as unknown as Storage;
  };
  const timeline = (dayOffset: number) => ({ dayOffset, dayStart: '2026-03-04T00:00:00+01:00' }) as unknown as DayTimeline;
  const deferred = <T,>() => {
    let resolve!: (v: T) => void;
    const promise = new Promise<T>((r) => (resolve = r));
    return { promise, resolve };
  };
  type ViewCommands = ConstructorParameters<typeof PanelMainState>[0];
  const viewCommands = (over: Partial<ViewCommands> = {}): ViewCommands => ({
    getDayTimeline: vi.fn(),
    panelSetPeriod: vi.fn(async () => undefined),
    prepareBackfill: vi.fn(),
    panelSetHold: vi.fn(async () => undefined),
    openMainWindow: vi.fn(async () => undefined),
    onboardingReopenSetup: vi.fn(async () => undefined),
    getSnapshot: vi.fn(),
    ...over,
  });

  it('keeps the open sections in the storage and reads them back; a refusing storage only forgets', () => {
    const storage = memory();
    const first = new PanelMainState(viewCommands(), storage);
    first.toggleSection('sugg');
    expect(new PanelMainState(viewCommands(), storage).sections).toEqual({ running: true, sugg: false, clients: true });
    const refusing = { getItem: () => { throw new Error('no'); }, setItem: () => { throw new Error('no'); } } as unknown as Storage;
    const state = new PanelMainState(viewCommands(), refusing);
    state.toggleSection('clients');
    expect(state.sections.clients).toBe(false);
  });

  it('shows another day once loaded and drops the answer for a day no longer shown', async () => {
    const answers = new Map([[-1, deferred<DayTimeline>()], [-2, deferred<DayTimeline>()]]);
    const state = new PanelMainState(viewCommands({ getDayTimeline: (offset: number) => answers.get(offset)!.promise }), memory());
    const today = timeline(0);
    expect(state.day(today)).toBe(today);
    state.moveDay(-1);
    state.loadDay();
    state.moveDay(-1);
    state.loadDay();
    answers.get(-1)!.resolve(timeline(-1));
    await Promise.resolve();
    expect(state.day(today)).toBeNull();
    answers.get(-2)!.resolve(timeline(-2));
    await Promise.resolve();
    expect(state.day(today)?.dayOffset).toBe(-2);
    state.moveDay(5);
    expect(state.dayOffset).toBe(0);
  });

  it('sends the view’s commands: a new client goes to the set-up after the onboarding, else to the clients page', () => {
    const commands = viewCommands();
    const state = new PanelMainState(commands, memory());
    state.addClient(true);
    state.addClient(false);
    state.openPalette();
    state.holdForDrag(true);
    expect(commands.onboardingReopenSetup).toHaveBeenCalledTimes(1);
    expect(vi.mocked(commands.openMainWindow).mock.calls).toEqual([['kunden', 'newclient'], [null, 'palette']]);
    expect(commands.panelSetHold).toHaveBeenCalledWith('drag', true);
  });

  it('a refused proposal or snapshot reads as none', async () => {
    const refused = async () => Promise.reject(new Error('down'));
    const state = new PanelMainState(viewCommands({ prepareBackfill: refused, getSnapshot: refused }), memory());
    expect(await state.proposeSpan(new Date(0), new Date(60_000))).toBeNull();
    expect(await state.reload()).toBeNull();
    const proposal = { suggestedClientId: 'k' } as unknown as BackfillProposal;
    const answering = new PanelMainState(viewCommands({ prepareBackfill: async () => proposal }), memory());
    expect(await answering.proposeSpan(new Date(0), new Date(60_000))).toBe(proposal);
  });

  it('a chosen month other than this one asks for its range; the period "thisMonth" follows the clock', () => {
    const panelSetPeriod = vi.fn(async () => undefined);
    const state = new PanelMainState(viewCommands({ panelSetPeriod }), memory());
    const now = Date.parse('2026-03-05T12:00:00');
    state.chooseMonth({ unit: 'month', year: 2026, index: 1 }, now);
    expect(panelSetPeriod).toHaveBeenCalledWith('custom', '2026-01-01', '2026-01-31');
    expect(state.month('custom', now)).toEqual({ unit: 'month', year: 2026, index: 1 });
    expect(state.month('thisMonth', now)).toEqual({ unit: 'month', year: 2026, index: 3 });
  });
});
