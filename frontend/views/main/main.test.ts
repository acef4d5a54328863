import { describe, expect, it, vi } from 'vitest';
import { MainNav, SIDEBAR_KEY, type GateAnswer, type NavDeps } from './nav.svelte';
import { formatKundenSection, initialRoute, parseKundenSection } from './routes';
import { ageOf, bannersOf, pagesWithWarnings, toolName } from './banners';
import { windowShortcut, type ShortcutKey } from './shortcuts';
import { TimerFlows, type StartChoice } from './timerFlows.svelte';
import { setLanguage } from '../../kit/i18n/locale.svelte';
import type { AppSnapshot, RunningTimer } from '../../bridge/types';

const flush = () => new Promise((r) => setTimeout(r, 0));

function nav(search = '', answers: GateAnswer[] = [], storage: Map<string, string> = new Map()) {
  const dirtyCalls: boolean[] = [];
  const deps: NavDeps = {
    askUnsaved: vi.fn(async () => answers.shift() ?? 'cancel'),
    setNativeDirty: async (d) => void dirtyCalls.push(d),
    closeWindow: vi.fn(async () => undefined),
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
  };
  return { n: new MainNav(deps, search), deps, dirtyCalls, storage };
}

describe('initial route', () => {
  const cases: Array<[string, Partial<ReturnType<typeof initialRoute>>]> = [
    ['', { page: 'heute', pane: 'general', section: null, previous: 'heute' }],
    ['?page=nope', { page: 'heute' }],
    ['?page=einstellungen&pane=agenttools&section=x', { page: 'einstellungen', pane: 'agents', section: 'x', previous: 'heute' }],
    ['?page=einstellungen&pane=data', { pane: 'backup' }],
    ['?page=einstellungen&pane=unknown', { pane: 'general' }],
    ['?page=eintraege&section=x', { page: 'eintraege', section: null, previous: 'eintraege' }],
    ['?page=kunden&section=client-7', { page: 'kunden', section: 'client-7' }],
    ['?page=heute&section=review', { reviewOpen: true }],
    ['?section=palette', { openPalette: true, section: null }],
  ];
  it.each(cases)('%s', (search, expected) => {
    expect(initialRoute(search)).toMatchObject(expected);
  });
});

describe('kunden sections', () => {
  const cases: Array<[string, unknown]> = [
    ['newclient', { kind: 'newClient' }],
    ['client-a_1', { kind: 'client', id: 'a_1' }],
    ['project-X-9', { kind: 'project', id: 'X-9' }],
    ['newproject-c1', { kind: 'newProject', clientId: 'c1' }],
    ['project-a b', null],
    ['project-', null],
    ['other', null],
  ];
  it.each(cases)('%j', (text, expected) => {
    expect(parseKundenSection(text)).toEqual(expected);
    if (expected) expect(formatKundenSection(expected as never)).toBe(text);
  });
});

describe('navigation store', () => {
  it('clicking the current page does nothing; on kunden with a target it returns to the list', () => {
    const { n } = nav();
    const epoch = n.epoch;
    n.go('heute');
    expect(n.epoch).toBe(epoch);
    n.openKunden({ kind: 'client', id: 'c1' });
    expect(n.page).toBe('kunden');
    n.go('kunden');
    expect(n.kunden).toEqual({ kind: 'list' });
  });

  it('back from settings returns to the page before, never to settings', () => {
    const { n } = nav('?page=eintraege');
    n.openSettings('about');
    expect(n.page).toBe('einstellungen');
    expect(n.pane).toBe('about');
    n.openSettings('general');
    expect(n.previous).toBe('eintraege');
    n.back();
    expect(n.page).toBe('eintraege');
  });

  it('openReview clamps offsets to 0 or below and truncates', () => {
    const { n } = nav('?page=berichte');
    n.openReview(3);
    expect(n.page).toBe('heute');
    expect(n.reviewOpen).toBe(true);
    expect(n.reviewOffset).toBe(0);
    n.openReview(-2.7);
    expect(n.reviewOffset).toBe(-2);
  });

  it('openEntriesFor raises seq so the same filter is new', () => {
    const { n } = nav();
    n.openEntries('unassigned');
    const first = n.entriesRequest!.seq;
    n.openEntries('unassigned');
    expect(n.entriesRequest).toMatchObject({ chip: 'unassigned', period: 'allTime', seq: first + 1 });
    expect(n.page).toBe('eintraege');
  });

  it('sends main_set_dirty only on a change', () => {
    const { n, dirtyCalls } = nav();
    n.dirty = true;
    n.dirty = true;
    n.dirty = false;
    expect(dirtyCalls).toEqual([true, false]);
  });

  const gate: Array<[GateAnswer, boolean | null, string]> = [
    ['discard', null, 'eintraege'],
    ['cancel', null, 'kunden'],
    ['save', true, 'eintraege'],
    ['save', false, 'kunden'],
  ];
  it.each(gate)('unsaved edits, answer %s (save ok %s) ends on %s', async (answer, saveOk, page) => {
    const { n, deps } = nav('?page=kunden', [answer]);
    n.dirty = true;
    if (saveOk !== null) n.saveHandler = async () => saveOk;
    n.go('eintraege');
    expect(n.page).toBe('kunden');
    await flush();
    expect(deps.askUnsaved).toHaveBeenCalledOnce();
    expect(n.page).toBe(page);
    expect(n.pending).toBeNull();
    expect(n.dirty).toBe(page === 'kunden');
  });

  it('save without a registered handler counts as failure', async () => {
    const { n } = nav('?page=kunden', ['save']);
    n.dirty = true;
    n.go('heute');
    await flush();
    expect(n.page).toBe('kunden');
  });

  it('asks once while the question shows; a later request replaces the pending one', async () => {
    const { n, deps } = nav('?page=kunden', ['discard']);
    n.dirty = true;
    n.go('eintraege');
    n.go('berichte');
    await flush();
    expect(deps.askUnsaved).toHaveBeenCalledOnce();
    expect(n.page).toBe('berichte');
  });

  it('closing with nothing unsaved closes at once; with unsaved edits only after discard', async () => {
    const clean = nav();
    clean.n.request({ kind: 'close' });
    expect(clean.deps.closeWindow).toHaveBeenCalledOnce();
    const dirty = nav('', ['cancel', 'discard']);
    dirty.n.dirty = true;
    dirty.n.request({ kind: 'close' });
    await flush();
    expect(dirty.deps.closeWindow).not.toHaveBeenCalled();
    dirty.n.request({ kind: 'close' });
    await flush();
    expect(dirty.deps.closeWindow).toHaveBeenCalledOnce();
  });

  it('keeps the collapsed sidebar in local storage; on settings flips its own flag', () => {
    const storage = new Map([[SIDEBAR_KEY, '1']]);
    const { n } = nav('', [], storage);
    expect(n.sidebarCollapsed).toBe(true);
    n.toggleSidebar();
    expect(storage.get(SIDEBAR_KEY)).toBe('0');
    n.openSettings();
    expect(n.sidebarShownCollapsed).toBe(true);
    n.toggleSidebar();
    expect(n.sidebarShownCollapsed).toBe(false);
    expect(storage.get(SIDEBAR_KEY)).toBe('0');
  });
});

describe('banners', () => {
  const snap = (over: Record<string, unknown>) =>
    ({
      settings: { backup: { folder: null } },
      backup: { folderReachable: true },
      suite: { ranvoInstalled: false, ranvoSyncFailedAt: null, agentHooksBroken: [] },
      shell: { updateAvailable: null },
      ...over,
    }) as unknown as AppSnapshot;

  it('lists all four in table order', () => {
    const banners = bannersOf(
      snap({
        settings: { backup: { folder: '/b' } },
        backup: { folderReachable: false },
        suite: { ranvoInstalled: true, ranvoSyncFailedAt: '2026-01-01T00:00:00Z', agentHooksBroken: ['codex'] },
        shell: { updateAvailable: '0.20.0' },
      }),
    );
    expect(banners.map((b) => b.id)).toEqual(['ranvoSync', 'backupFolder', 'agentHook', 'update']);
    expect([...pagesWithWarnings(banners)].sort()).toEqual(['berichte', 'einstellungen', 'heute']);
  });

  it('shows none on a quiet snapshot; no backup warning without a folder', () => {
    expect(bannersOf(snap({ backup: { folderReachable: false } }))).toEqual([]);
    expect(bannersOf(snap({ suite: { ranvoInstalled: false, ranvoSyncFailedAt: 'x', agentHooksBroken: [] } }))).toEqual([]);
  });

  it('names tools and ages', () => {
    expect(toolName('claude')).toBe('Claude Code');
    expect(toolName('other')).toBe('other');
    const now = Date.parse('2026-03-05T12:00:00Z');
    expect(ageOf(null, now)).toEqual({ key: 'main.banner.ago.never' });
    expect(ageOf('garbage', now)).toEqual({ key: 'main.banner.ago.now' });
    expect(ageOf('2026-03-05T11:59:30Z', now)).toEqual({ key: 'main.banner.ago.now' });
    expect(ageOf('2026-03-05T11:15:00Z', now)).toEqual({ key: 'main.banner.ago.minutes', count: 45 });
    expect(ageOf('2026-03-05T02:00:00Z', now)).toEqual({ key: 'main.banner.ago.hours', count: 10 });
    expect(ageOf('2026-03-01T12:00:00Z', now)).toEqual({ key: 'main.banner.ago.days', count: 4 });
  });
});

describe('window shortcuts', () => {
  const key = (code: string, k: string, mods: Partial<ShortcutKey> = {}): ShortcutKey => ({
    code, key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods,
  });
  const free = { mac: false, layerOpen: false, paletteOpen: false };
  const cases: Array<[string, ShortcutKey, typeof free, string]> = [
    ['Ctrl+K palette', key('KeyK', 'k', { ctrlKey: true }), free, 'palette'],
    ['Ctrl+K with the palette open', key('KeyK', 'k', { ctrlKey: true }), { ...free, layerOpen: true, paletteOpen: true }, 'palette'],
    ['Ctrl+K under a dialog', key('KeyK', 'k', { ctrlKey: true }), { ...free, layerOpen: true }, 'none'],
    ['Ctrl+2 Entries', key('Digit2', '2', { ctrlKey: true }), free, 'page:eintraege'],
    ['Ctrl+4 by typed digit', key('Numpad4', '4', { ctrlKey: true }), free, 'page:kunden'],
    ['Ctrl+5 nothing', key('Digit5', '5', { ctrlKey: true }), free, 'none'],
    ['Ctrl+2 under a layer', key('Digit2', '2', { ctrlKey: true }), { ...free, layerOpen: true }, 'none'],
    ['Ctrl+, settings', key('Comma', ',', { ctrlKey: true }), free, 'settings'],
    ['Ctrl+N manual entry', key('KeyN', 'n', { ctrlKey: true }), free, 'manualEntry'],
    ['Ctrl+Shift+S stop', key('KeyS', 'S', { ctrlKey: true, shiftKey: true }), free, 'stopSelected'],
    ['Ctrl+Alt+2 nothing', key('Digit2', '2', { ctrlKey: true, altKey: true }), free, 'none'],
    ['Ctrl+Shift+2 nothing', key('Digit2', '@', { ctrlKey: true, shiftKey: true }), free, 'none'],
    ['Cmd+1 on the Mac', key('Digit1', '1', { metaKey: true }), { ...free, mac: true }, 'page:heute'],
    ['Ctrl+1 on the Mac', key('Digit1', '1', { ctrlKey: true }), { ...free, mac: true }, 'none'],
    ['Cmd+Ctrl+1 on the Mac', key('Digit1', '1', { metaKey: true, ctrlKey: true }), { ...free, mac: true }, 'none'],
    ['handled already', key('KeyN', 'n', { ctrlKey: true, defaultPrevented: true }), free, 'none'],
    ['during composition', key('KeyN', 'n', { ctrlKey: true, isComposing: true }), free, 'none'],
  ];
  it.each(cases)('%s', (_name, ev, ctx, expected) => {
    const action = windowShortcut(ev, ctx);
    expect(action.kind === 'page' ? `page:${action.page}` : action.kind).toBe(expected);
  });
});

describe('timer flows', () => {
  const timer = (id: string): RunningTimer =>
    ({ entryId: id, startedAt: '', description: null, projectId: 'p', projectName: 'P' }) as RunningTimer;

  function flows(running: RunningTimer[], choice: StartChoice = 'replace', fail = false) {
    const started: unknown[] = [];
    const toasts: string[] = [];
    let release: () => void = () => undefined;
    const f = new TimerFlows({
      commands: {
        startTimer: async (request) => {
          if (fail) throw 'store locked';
          await new Promise<void>((r) => (release = r));
          started.push(request);
          return 'new';
        },
        stopTimer: async () => {
          if (fail) throw 'gone';
        },
        stopAllTimers: async () => undefined,
        ensureInternalProject: async () => ({ id: 'int', clientId: 'c0', name: 'Internal', hourlyRate: 0, billableDefault: false, isActive: true }),
      },
      timers: () => running,
      snapshot: () => null,
      askStart: vi.fn(async () => choice),
      toast: (m) => void toasts.push(typeof m === 'function' ? m() : m),
    });
    return { f, started, toasts, release: () => release() };
  }

  it('asks when timers run; cancel starts nothing', async () => {
    const { f, started } = flows([timer('a')], 'cancel');
    expect(await f.startProject('p', 'P')).toBe(false);
    expect(started).toEqual([]);
  });

  it('sends the chosen mode and backdates only when nothing ran', async () => {
    const one = flows([timer('a')], 'parallel');
    const pending = one.f.startProject('p', 'P', { backdateToUntracked: true, description: 'x' });
    await flush();
    one.release();
    expect(await pending).toBe(true);
    expect(one.started).toEqual([{ projectId: 'p', description: 'x', mode: 'parallel', backdateToUntracked: false, source: 'panel' }]);

    const none = flows([]);
    const p2 = none.f.startProject('p', 'P', { backdateToUntracked: true, source: 'chip' });
    await flush();
    none.release();
    await p2;
    expect(none.started).toEqual([{ projectId: 'p', description: null, mode: 'replace', backdateToUntracked: true, source: 'chip' }]);
  });

  it('a second start while one is in flight yields false at once', async () => {
    const { f, release } = flows([]);
    const first = f.startProject('p', 'P');
    expect(await f.startProject('q', 'Q')).toBe(false);
    await flush();
    release();
    expect(await first).toBe(true);
  });

  it('failures show the title and message joined by a dash', async () => {
    setLanguage('en');
    const { f, toasts } = flows([], 'replace', true);
    expect(await f.startProject('p', 'P')).toBe(false);
    expect(await f.stopTimerFlow('a')).toBe(false);
    expect(toasts[0]).toBe("Time Tracking Error — Couldn't start timer: store locked");
    expect(toasts[1]).toMatch(/^Time Tracking Error — Stopping the timer failed .*\(gone\)$/);
  });
});
