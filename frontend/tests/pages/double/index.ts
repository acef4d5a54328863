// A test double of the demo module for page tests: a small in-memory day that answers the
// commands the main window calls and pushes a new snapshot after every change. The test reads
// the calls it received from `window.__tavoDouble`.
import type { DemoHandler, DemoModule } from '../../../bridge/demo-api';
import type { AppSnapshot, Catalog, DayTimeline, EntryView, TimelineBlock } from '../../../bridge/types';

interface Entry {
  id: string;
  projectId: string | null;
  clientId: string | null;
  description: string;
  notes: string | null;
  start: number;
  end: number | null;
  billable: boolean;
  invoiced: boolean;
}

const params = new URLSearchParams(location.search);
const handlers = new Map<string, Set<DemoHandler>>();
const calls: Array<{ command: string; args: Record<string, unknown>; at: number }> = [];
let revision = 1;
let dataRevision = 1;
let nextId = 100;

const catalog: Catalog = {
  clients: [
    { id: 'c-acme', name: 'Acme GmbH', color: '#4FB6C9', currencyCode: 'EUR', hourlyRate: 90, isActive: true },
    { id: 'c-nord', name: 'Nordlicht', color: '#E8789A', currencyCode: 'EUR', hourlyRate: 80, isActive: true },
  ],
  projects: [
    { id: 'p-web', clientId: 'c-acme', name: 'Website', hourlyRate: 100, billableDefault: true, isActive: true },
    { id: 'p-app', clientId: 'c-acme', name: 'App', hourlyRate: 0, billableDefault: true, isActive: true },
    { id: 'p-brand', clientId: 'c-nord', name: 'Branding', hourlyRate: 0, billableDefault: true, isActive: true },
  ],
};
if (params.get('fresh') === '1') {
  catalog.clients = [];
  catalog.projects = [];
}

function todayAt(h: number, m: number): number {
  const d = new Date(Date.now());
  d.setHours(h, m, 0, 0);
  return d.getTime();
}

const entries: Entry[] =
  params.get('fresh') === '1'
    ? []
    : [
        { id: 'e-1', projectId: 'p-web', clientId: 'c-acme', description: 'Landing page', notes: null, start: todayAt(8, 0), end: todayAt(9, 30), billable: true, invoiced: false },
        { id: 'e-2', projectId: 'p-brand', clientId: 'c-nord', description: 'Logo review', notes: 'with Jana', start: todayAt(9, 15), end: todayAt(9, 45), billable: true, invoiced: false },
        { id: 'e-3', projectId: 'p-app', clientId: 'c-acme', description: 'Release notes', notes: null, start: todayAt(7, 0), end: todayAt(7, 40), billable: true, invoiced: true },
      ];

const settings = {
  language: params.get('lang') ?? 'en',
  appearance: params.get('theme') ?? 'dark',
  backup: { folder: null, autoEnabled: false, intervalDays: 1, rotationCount: 5 },
  billing: { defaultCurrencyCode: null },
};

const project = (id: string | null) => catalog.projects.find((p) => p.id === id) ?? null;
const client = (id: string | null) => catalog.clients.find((c) => c.id === id) ?? null;
const iso = (t: number) => new Date(t).toISOString();
const minutes = (e: Entry, now: number) => Math.max(0, Math.floor(((e.end ?? now) - e.start) / 60_000));

function lanes(list: Entry[], now: number): Map<string, number> {
  const out = new Map<string, number>();
  const ends: number[] = [];
  for (const e of [...list].sort((a, b) => a.start - b.start)) {
    let lane = ends.findIndex((end) => end <= e.start);
    if (lane < 0) lane = ends.length;
    ends[lane] = e.end ?? now;
    out.set(e.id, lane);
  }
  return out;
}

function timeline(offset: number): DayTimeline {
  const now = Date.now();
  const day = new Date(now);
  day.setHours(0, 0, 0, 0);
  day.setDate(day.getDate() + offset);
  const dayStart = day.getTime();
  const dayEnd = dayStart + 86_400_000;
  const list = entries.filter((e) => e.start >= dayStart && e.start < dayEnd);
  const laneOf = lanes(list, now);
  const windowStart = dayStart + 7 * 3_600_000;
  const windowEnd = dayStart + 19 * 3_600_000;
  const blocks: TimelineBlock[] = list.map((e) => ({
    entryId: e.id,
    start: iso(e.start),
    end: iso(e.end ?? now),
    lane: laneOf.get(e.id) ?? 0,
    unassigned: e.projectId === null,
    running: e.end === null,
    color: client(e.clientId)?.color ?? null,
    description: e.description,
    clientName: client(e.clientId)?.name ?? null,
    projectName: project(e.projectId)?.name ?? null,
    projectId: e.projectId,
  }));
  const gaps: Array<{ start: string; end: string }> = [];
  let cursor = windowStart;
  const limit = offset === 0 ? Math.min(now, windowEnd) : windowEnd;
  for (const e of [...list].sort((a, b) => a.start - b.start)) {
    if (e.start > cursor && cursor < limit) gaps.push({ start: iso(cursor), end: iso(Math.min(e.start, limit)) });
    cursor = Math.max(cursor, e.end ?? now);
  }
  if (cursor < limit) gaps.push({ start: iso(cursor), end: iso(limit) });
  const hourTicks = Array.from({ length: 13 }, (_, i) => iso(windowStart + i * 3_600_000));
  return {
    dayOffset: offset, dayStart: iso(dayStart), dayEnd: iso(dayEnd), isToday: offset === 0,
    window: { start: iso(windowStart), end: iso(windowEnd) }, hourTicks, blocks,
    laneCount: Math.max(1, ...blocks.map((b) => b.lane + 1)), gaps, segments: [],
    trackedSeconds: list.reduce((s, e) => s + minutes(e, now) * 60, 0), unassignedCount: 0, captureEnabled: false,
  };
}

function snapshot(): AppSnapshot {
  const now = Date.now();
  const running = entries.filter((e) => e.end === null);
  const today = timeline(0);
  const finished = entries.filter((e) => e.end !== null && e.start >= Date.parse(today.dayStart));
  const rate = (e: Entry) => (project(e.projectId)?.hourlyRate || client(e.clientId)?.hourlyRate || 0);
  return {
    revision: revision++,
    dataRevision,
    now: iso(now),
    appVersion: '0.19.2',
    appBuild: 'test',
    settings,
    currencyCode: 'EUR',
    timers: running.map((e) => ({
      entryId: e.id, startedAt: iso(e.start), description: e.description, projectId: e.projectId,
      projectName: project(e.projectId)?.name ?? null, clientId: e.clientId, clientName: client(e.clientId)?.name ?? null,
      clientColor: client(e.clientId)?.color ?? null, billable: e.billable, isAgentSession: false, lastHeartbeat: iso(now),
    })),
    today: {
      baseMinutes: finished.reduce((s, e) => s + minutes(e, now), 0),
      baseEarnings: finished.reduce((s, e) => s + (minutes(e, now) / 60) * rate(e), 0),
      currencyCode: 'EUR',
      running: running.map((e) => ({ entryId: e.id, startedAt: iso(e.start), billable: e.billable, hourlyRate: rate(e), rounding: { incrementMinutes: 1, mode: null } })),
    },
    panel: { period: 'thisMonth', range: { start: '', end: '' }, totals: { baseMinutes: 0, baseEarnings: 0, currencyCode: 'EUR', running: [] }, clients: [] },
    timeline: today,
    suggestion: null,
    chips: [],
    untracked: null,
    unassigned: [],
    onboarding: { completed: true, phase: 'setup' },
    nudge: null,
    recovery: null,
    idleRecovery: null,
    lastError: null,
    status: null,
    shell: {
      os: 'linux', session: 'x11', panelMode: 'window', trayAvailable: true, showTrayHint: false,
      hotkey: { accelerator: '', defaultAccelerator: '', status: 'disabled', message: null, trigger: null, configurable: true },
      appLearningAvailable: false, nudgeSurface: 'window', autostartActive: false, toggleCommand: null,
      dataDir: '/tmp/tavo', logDir: '/tmp/tavo/logs', locale: params.get('locale') ?? 'de-DE', firstWeekday: 2, hourCycle: 'h23',
      composited: true, miniTimer: { availability: 'available', backend: 'x11', canHideFromCapture: false, visible: false },
      updateChannel: 'stable', canCheckForUpdates: false, updateAvailable: params.get('update'),
    },
    backup: { lastBackupAt: null, encrypted: false, folderReachable: true, busy: false, lastFailure: null },
    recentProjectIds: [],
    internalHintDismissed: false,
    suite: { peluInstalled: false, ranvoInstalled: false, ranvoSyncFailedAt: null, agentHooksBroken: [] },
  };
}

function view(e: Entry): EntryView {
  const now = Date.now();
  return {
    id: e.id, description: e.description, notes: e.notes, clientId: e.clientId, clientName: client(e.clientId)?.name ?? null,
    clientColor: client(e.clientId)?.color ?? null, projectId: e.projectId, projectName: project(e.projectId)?.name ?? null,
    startTime: iso(e.start), endTime: e.end === null ? null : iso(e.end), durationMinutes: minutes(e, now), isRunning: e.end === null,
    isManual: false, billable: e.billable, origin: 'timer', peluMeetingUuid: null, invoiceRef: e.invoiced ? 'zarvo:ranvo/invoice/R-7' : null,
    invoiceTitle: e.invoiced ? 'Invoice 2026-007' : null, isInvoiced: e.invoiced, draftInvoiceRef: null, earnings: 0, currencyCode: 'EUR', isIgnored: false,
  };
}

function emit(event: string, payload?: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
}

function changed(): void {
  dataRevision += 1;
  // Delivered after the command's answer, as the native side does.
  queueMicrotask(() => emit('tavo://snapshot', snapshot()));
}

type Args = Record<string, unknown>;
const find = (id: unknown) => entries.find((e) => e.id === id);

const answers: Record<string, (args: Args) => unknown> = {
  get_snapshot: () => {
    if (params.get('fail') === 'snapshot') throw 'database is locked';
    return snapshot();
  },
  get_catalog: () => catalog,
  get_day_timeline: (a) => timeline(Number(a.dayOffset)),
  get_entry: (a) => {
    const e = find(a.entryId);
    return e ? view(e) : null;
  },
  start_timer: (a) => {
    const r = a.request as { projectId: string; description: string | null; mode: string };
    if (r.mode === 'replace') for (const e of entries) if (e.end === null) e.end = Date.now();
    const p = project(r.projectId);
    const e: Entry = { id: `e-${nextId++}`, projectId: r.projectId, clientId: p?.clientId ?? null, description: r.description ?? p?.name ?? '', notes: null, start: Date.now(), end: null, billable: true, invoiced: false };
    entries.push(e);
    changed();
    return e.id;
  },
  stop_timer: (a) => {
    const e = find(a.entryId);
    if (!e || e.end !== null) throw 'The timer no longer runs.';
    e.end = Date.now();
    changed();
    return null;
  },
  stop_timer_at: (a) => {
    const e = find(a.entryId);
    if (!e) throw 'gone';
    e.end = Date.parse(String(a.endTime));
    changed();
    return null;
  },
  update_entry: (a) => {
    const e = find(a.entryId);
    const i = a.input as { description: string; notes: string | null; projectId: string; clientId: string; startTime: string; endTime: string; billable: boolean; unlockInvoiced: boolean };
    if (!e) throw 'gone';
    if (e.invoiced && !i.unlockInvoiced) throw 'The entry is invoiced.';
    Object.assign(e, { description: i.description, notes: i.notes, projectId: i.projectId, clientId: i.clientId, start: Date.parse(i.startTime), end: Date.parse(i.endTime), billable: i.billable });
    changed();
    return null;
  },
  update_running_entry: (a) => {
    const e = find(a.entryId);
    const i = a.input as { description: string; startTime: string };
    if (!e) throw 'gone';
    Object.assign(e, { description: i.description, start: Date.parse(i.startTime) });
    changed();
    return null;
  },
  add_manual_entry: (a) => {
    const i = a.input as { description: string; notes: string | null; projectId: string; clientId: string; startTime: string; endTime: string; billable: boolean };
    const e: Entry = { id: `e-${nextId++}`, projectId: i.projectId, clientId: i.clientId, description: i.description, notes: i.notes, start: Date.parse(i.startTime), end: Date.parse(i.endTime), billable: i.billable, invoiced: false };
    entries.push(e);
    changed();
    return e.id;
  },
  delete_entry: (a) => {
    const at = entries.findIndex((e) => e.id === a.entryId);
    if (at < 0) throw 'gone';
    if (entries[at]!.invoiced && !a.unlockInvoiced) throw 'The entry is invoiced.';
    entries.splice(at, 1);
    changed();
    return null;
  },
  prepare_backfill: (a) => ({ start: a.start, end: a.end, description: 'Backfill', suggestedClientId: 'c-acme', suggestedProjectId: 'p-web' }),
  ensure_internal_project: () => ({ id: 'p-internal', name: 'Internal' }),
  dismiss_internal_hint: () => null,
  main_set_dirty: () => null,
  close_main_window: () => null,
  stop_all_timers: () => {
    for (const e of entries) if (e.end === null) e.end = Date.now();
    changed();
    return null;
  },
};

export const demo: DemoModule = {
  invoke(command, args) {
    calls.push({ command, args, at: Date.now() });
    // Also on the console, so a test still sees the calls of a page that is going away.
    console.info(`[double] ${command} ${JSON.stringify(args)}`);
    const answer = answers[command];
    if (!answer) return Promise.reject(`not implemented in mock: ${command}`);
    try {
      return Promise.resolve(answer(args));
    } catch (error) {
      return Promise.reject(error);
    }
  },
  listen(event, handler) {
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(handler);
    return Promise.resolve(() => void set.delete(handler));
  },
  emit,
};

(window as unknown as { __tavoDouble: unknown }).__tavoDouble = {
  calls,
  entries,
  emit,
  snapshot,
};
