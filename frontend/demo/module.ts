// The demo module: one world, its event subscribers, publication and the panel simulation.
import type { DemoHandler, DemoModule } from '../bridge/demo-api';
import type { CommandName } from '../bridge/wire.gen';
import { readSwitches, type BrowserInfo } from './switches';
import { buildWorld, iso, newId, MINUTE, type Nudge, type World } from './world';
import { earningsOf, miniView, snapshot } from './views';
import { HANDLERS, type Context } from './commands';

export interface DemoOptions {
  params?: URLSearchParams;
  browser?: BrowserInfo;
  /** The clock; pages use the browser's, tests pin it. */
  now?: () => number;
  /** Waits a handler's delay; tests may answer at once. */
  sleep?: (ms: number) => Promise<void>;
  /** Timers that come back later (the panel's reappearance, a pairing's claim, the minute push). */
  later?: (fn: () => void, ms: number) => void;
  minuteTimer?: boolean;
  log?: (level: 'info' | 'warn', ...args: unknown[]) => void;
}

export interface Demo extends DemoModule {
  world: World;
  publish(dataChanged: boolean): void;
  debug: DebugHandle;
}

/** The page's `__tavoMock` handle for previews and screenshots. */
export interface DebugHandle {
  snapshot(): unknown;
  publish(): void;
  miniView(): unknown;
  miniWidth(): number | null;
  nudge(kind?: string): void;
  showPanel(): void;
  hidePanel(): void;
  toast(key?: string, kind?: string): void;
  overlay(kind: string, entryId: string): void;
  error(text?: string): void;
}

const NUDGE_KINDS = ['forgotToStart', 'dayStart', 'endOfDayReview', 'aiSession'] as const;

// The nudge kind a switch names, or the forgotten start.
function nudgeKind(text: string): Nudge['kind'] {
  return NUDGE_KINDS.find((kind) => kind === text) ?? 'forgotToStart';
}

export function makeNudge(w: World, kind: Nudge['kind']): Nudge {
  const now = w.now();
  const p = w.projects.find((x) => x.isActive && !x.clientId.startsWith('TAVO-')) ?? null;
  const suggestion = p && kind !== 'endOfDayReview' ? { clientId: p.clientId, projectId: p.id, projectName: p.name } : null;
  const done = suggestion ? w.entries.find((e) => e.projectId === suggestion.projectId && !e.isRunning) : undefined;
  return {
    id: newId(), kind, untrackedStart: iso(now - (kind === 'aiSession' ? 95 : 23) * MINUTE), shownAt: iso(now), suggestion,
    dominantAppName: kind === 'forgotToStart' ? 'Visual Studio Code' : null,
    review: kind === 'endOfDayReview' ? { untrackedMinutes: 74, blockCount: 3 } : null,
    aiSession: kind === 'aiSession' && suggestion
      ? { entryId: done?.id ?? 'none', ...suggestion, start: iso(now - 95 * MINUTE), end: iso(now - 5 * MINUTE), wallclockMinutes: 90, activeMinutes: 30, choiceAvailable: true }
      : null,
    dismissAfterSeconds: 15, surface: 'window',
  };
}

export function createDemo(options: DemoOptions = {}): Demo {
  const now = options.now ?? (() => Date.now());
  const sleep = options.sleep ?? ((ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms)));
  const later = options.later ?? ((fn: () => void, ms: number) => void setTimeout(fn, ms));
  const log = options.log ?? ((level, ...args) => (level === 'warn' ? console.warn(...args) : console.info(...args)));
  const browser = options.browser ?? {
    language: typeof navigator !== 'undefined' ? navigator.language ?? null : null,
    userAgent: typeof navigator !== 'undefined' ? navigator.userAgent ?? '' : '',
    platform: typeof navigator !== 'undefined' ? navigator.platform ?? '' : '',
  };
  const params = options.params ?? new URLSearchParams(typeof location !== 'undefined' ? location.search : '');
  const w = buildWorld(readSwitches(params, browser), now);
  // Invoiced entries keep the earnings they had when they were invoiced.
  for (const e of w.entries) if (e.zgInvoiceRef) e.frozenEarnings = earningsOf(w, e);
  const handlers = new Map<string, Set<DemoHandler>>();

  const emit = (event: string, payload?: unknown) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
  };
  const publish = (dataChanged: boolean) => {
    w.revision += 1;
    if (dataChanged) w.dataRevision += 1;
    emit('tavo://snapshot', snapshot(w));
    emit('mini://state', miniView(w));
  };
  const showPanel = (reason: string) => {
    if (w.panel.visible) return;
    w.panel.visible = true;
    w.panel.openId += 1;
    emit('panel://shown', { openId: w.panel.openId, reason, mode: w.panel.mode, foreground: { platformKey: 'x11:code', displayName: 'Visual Studio Code', at: iso(now()) } });
    publish(false);
  };
  const hidePanel = (reason: string) => {
    if (!w.panel.visible) return;
    w.panel.visible = false;
    w.panel.period = 'thisMonth';
    w.panel.customStart = null;
    w.panel.customEnd = null;
    w.panel.forceOnboarding = false;
    emit('panel://hidden', { openId: w.panel.openId, reason });
    publish(false);
    later(() => showPanel('tray'), 1200);
  };
  const ctx: Context = { w, emit, publish, showPanel, hidePanel, sleep, later, log };

  if (w.sw.nudge) w.nudge = makeNudge(w, nudgeKind(w.sw.nudge));
  if (options.minuteTimer) {
    const first = 60_000 - (now() % 60_000) + 50;
    later(function tick() {
      publish(false);
      later(tick, 60_000);
    }, first);
  }

  const demo: Demo = {
    world: w,
    publish,
    async invoke(command, args) {
      await sleep(10);
      // The arguments arrive as the page sent them; each handler reads them defensively.
      const handler = Object.prototype.hasOwnProperty.call(HANDLERS, command)
        ? (HANDLERS[command as CommandName] as (c: Context, a: Record<string, unknown>) => unknown)
        : undefined;
      if (!handler) {
        log('warn', `[mock] unknown command ${command}`, args);
        throw `not implemented in mock: ${command}`;
      }
      if (w.sw.fail.includes(command)) throw w.sw.de ? 'Die Datenbank ist gesperrt.' : 'The database is locked.';
      return handler(ctx, args ?? {});
    },
    listen(event, handler) {
      let set = handlers.get(event);
      if (!set) handlers.set(event, (set = new Set()));
      set.add(handler);
      return Promise.resolve(() => void set.delete(handler));
    },
    emit,
    debug: {
      snapshot: () => snapshot(w),
      publish: () => publish(false),
      miniView: () => miniView(w),
      miniWidth: () => w.miniWidth,
      nudge: (kind: string = 'forgotToStart') => {
        w.nudge = makeNudge(w, nudgeKind(kind));
        emit('nudge://show', structuredClone(w.nudge));
        publish(false);
      },
      showPanel: () => showPanel('tray'),
      hidePanel: () => hidePanel('toggle'),
      toast: (key: string = 'menubar.export.success', kind: string = 'success') => emit('tavo://toast', { kind, key, args: [] }),
      overlay: (kind: string, entryId: string) => emit('panel://open-overlay', { kind, entryId }),
      error: (text: string = 'Speichern fehlgeschlagen: disk full') => {
        w.lastError = text;
        publish(false);
      },
    },
  };
  return demo;
}
