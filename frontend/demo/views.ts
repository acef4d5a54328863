// Values the demo module computes from its records, in the shapes the native side sends.
import type {
  LiveTotal, RoundingRule, StatusItem, AppSnapshot, BackupStatus, DayTimeline, EntryView, HotkeyState, MiniTimerView, PanelData, RunningTimer, ShellState, UnassignedEntry,
} from '../bridge/types';
import { DAY, INTERNAL_CLIENT, MINUTE, iso, localMidnight, tr, type DemoClient, type DemoEntry, type DemoProject, type World } from './world';

export function minutesOf(w: World, e: DemoEntry): number {
  return e.isRunning ? Math.max(0, Math.floor((w.now() - e.start) / MINUTE)) : e.durationMinutes;
}

export const clientOf = (w: World, id: string | null) => (id ? w.clients.find((c) => c.id === id) ?? null : null);
export const projectOf = (w: World, id: string | null) => (id ? w.projects.find((p) => p.id === id) ?? null : null);

export function defaultCurrency(w: World): string {
  return w.settings.billing.defaultCurrencyCode ?? 'EUR';
}

export function entryClient(w: World, e: DemoEntry): DemoClient | null {
  return clientOf(w, e.clientId) ?? clientOf(w, projectOf(w, e.projectId)?.clientId ?? null);
}

const ROUNDING_MODES = ['up', 'down', 'nearest'] as const;
const roundingMode = (text: unknown, fallback: RoundingRule['mode']): RoundingRule['mode'] =>
  ROUNDING_MODES.find((mode) => mode === text) ?? fallback;

export function roundingOf(w: World, e: DemoEntry): RoundingRule {
  const p = projectOf(w, e.projectId);
  const c = entryClient(w, e);
  const defMode = w.settings.billing.defaultRoundingMode;
  if (p && (p.roundingIncrementMinutes ?? 0) > 0) return { incrementMinutes: p.roundingIncrementMinutes!, mode: roundingMode(p.roundingMode, defMode) };
  if (c && (c.roundingIncrementMinutes ?? 0) > 0) return { incrementMinutes: c.roundingIncrementMinutes!, mode: roundingMode(c.roundingMode, defMode) };
  return { incrementMinutes: Math.max(1, w.settings.billing.defaultRoundingIncrementMinutes), mode: defMode };
}

export function roundMinutes(m: number, increment: number, mode: string | null): number {
  const n = Math.max(1, increment);
  if (n <= 1 || m <= 0) return Math.max(0, m);
  const q = m / n;
  if (mode === 'up') return Math.ceil(q) * n;
  if (mode === 'down') return Math.floor(q) * n;
  return Math.floor(q + 0.5) * n;
}

export function rateOf(w: World, e: DemoEntry): number {
  const p = projectOf(w, e.projectId);
  if (p && p.hourlyRate > 0) return p.hourlyRate;
  return entryClient(w, e)?.hourlyRate ?? 0;
}

export function earningsOf(w: World, e: DemoEntry): number {
  if (e.zgInvoiceRef && e.frozenEarnings !== null) return e.frozenEarnings;
  if (!e.billable) return 0;
  const r = roundingOf(w, e);
  return (roundMinutes(minutesOf(w, e), r.incrementMinutes, r.mode) / 60) * rateOf(w, e);
}

export function currencyOf(w: World, e: DemoEntry): string {
  return entryClient(w, e)?.currencyCode ?? defaultCurrency(w);
}

export function totals(w: World, entries: readonly DemoEntry[], currencyCode: string): LiveTotal {
  const out: LiveTotal = { baseMinutes: 0, baseEarnings: 0, currencyCode, running: [] };
  for (const e of entries) {
    if (e.isRunning) out.running.push({ entryId: e.id, startedAt: iso(e.start), billable: e.billable, hourlyRate: rateOf(w, e), rounding: roundingOf(w, e) });
    else {
      out.baseMinutes += e.durationMinutes;
      out.baseEarnings += earningsOf(w, e);
    }
  }
  return out;
}

// ----- periods -----

export function weekStart(w: World, ms: number): number {
  const d = new Date(localMidnight(ms));
  const first = firstWeekday(w.sw.locale); // 1 = Sunday … 7 = Saturday
  const back = (d.getDay() + 1 - first + 7) % 7;
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() - back).getTime();
}

export function firstWeekday(locale: string): number {
  try {
    const info = (new Intl.Locale(locale) as unknown as { weekInfo?: { firstDay: number }; getWeekInfo?: () => { firstDay: number } });
    const week = info.getWeekInfo?.() ?? info.weekInfo;
    if (week && typeof week.firstDay === 'number') return (week.firstDay % 7) + 1;
  } catch {
    /* an unknown tag keeps Monday */
  }
  return 2;
}

export function hourCycle(locale: string): ShellState['hourCycle'] {
  try {
    const cycle = new Intl.DateTimeFormat(locale, { hour: 'numeric' }).resolvedOptions().hourCycle;
    return cycle === 'h11' || cycle === 'h12' ? 'h12' : 'h23';
  } catch {
    return 'h23';
  }
}

export type Range = { start: number | null; end: number | null };

function dayOf(text: string | null | undefined, fallback: number): number {
  const ms = text ? Date.parse(text.length === 10 ? `${text}T00:00:00` : text) : NaN;
  return localMidnight(Number.isFinite(ms) ? ms : fallback);
}

export function periodRange(w: World, period: string, customStart?: string | null, customEnd?: string | null): Range {
  const now = w.now();
  const d = new Date(now);
  const y = d.getFullYear();
  const m = d.getMonth();
  const ws = weekStart(w, now);
  switch (period) {
    case 'thisWeek': return { start: ws, end: ws + 7 * DAY };
    case 'lastWeek': return { start: ws - 7 * DAY, end: ws };
    case 'lastMonth': return { start: new Date(y, m - 1, 1).getTime(), end: new Date(y, m, 1).getTime() };
    case 'thisYear': return { start: new Date(y, 0, 1).getTime(), end: new Date(y + 1, 0, 1).getTime() };
    case 'allTime': return { start: null, end: null };
    case 'custom': {
      const start = dayOf(customStart, now);
      const end = Math.max(start, dayOf(customEnd ?? customStart, start));
      const e = new Date(end);
      return { start, end: new Date(e.getFullYear(), e.getMonth(), e.getDate() + 1).getTime() };
    }
    default: return { start: new Date(y, m, 1).getTime(), end: new Date(y, m + 1, 1).getTime() };
  }
}

export function previousRange(w: World, period: string, query: Record<string, unknown>): Range | null {
  const d = new Date(w.now());
  const y = d.getFullYear();
  const m = d.getMonth();
  const ws = weekStart(w, w.now());
  switch (period) {
    case 'thisWeek': return { start: ws - 7 * DAY, end: ws };
    case 'lastWeek': return { start: ws - 14 * DAY, end: ws - 7 * DAY };
    case 'thisMonth': return { start: new Date(y, m - 1, 1).getTime(), end: new Date(y, m, 1).getTime() };
    case 'lastMonth': return { start: new Date(y, m - 2, 1).getTime(), end: new Date(y, m - 1, 1).getTime() };
    case 'thisYear': return { start: new Date(y - 1, 0, 1).getTime(), end: new Date(y, 0, 1).getTime() };
    case 'custom':
      return typeof query.compareStart === 'string' && typeof query.compareEnd === 'string'
        ? periodRange(w, 'custom', query.compareStart, query.compareEnd) : null;
    default: return null;
  }
}

export const inRange = (r: Range, ms: number) => (r.start === null || ms >= r.start) && (r.end === null || ms < r.end);

// ----- rows -----

export function originOf(e: DemoEntry): EntryView['origin'] {
  if (e.id.startsWith('pelu-')) return 'pelu';
  if (!e.isManual) return 'timer';
  if (e.projectId) return 'manual';
  return /^[0-9a-f]{8}-[0-9a-f]{4}/i.test(e.id) ? 'backfill' : 'import';
}

export function invoiceTitle(ref: string | null): string | null {
  const m = ref ? /demo-(\d{4})-(\d{3})/.exec(ref) : null;
  return m ? `RE-${m[1]}-${m[2]}` : null;
}

export function entryRow(w: World, e: DemoEntry): EntryView {
  const c = entryClient(w, e);
  const p = projectOf(w, e.projectId);
  return {
    id: e.id, description: e.description, notes: e.notes, clientId: c?.id ?? null, clientName: c?.name ?? null,
    clientColor: c?.color ?? null, projectId: e.projectId, projectName: p?.name ?? null, startTime: iso(e.start),
    endTime: e.end === null ? null : iso(e.end), durationMinutes: minutesOf(w, e), isRunning: e.isRunning,
    isManual: e.isManual, billable: e.billable, origin: originOf(e),
    peluMeetingUuid: e.id.startsWith('pelu-') ? e.id.slice(5) : null, invoiceRef: e.zgInvoiceRef,
    invoiceTitle: invoiceTitle(e.zgInvoiceRef), isInvoiced: e.zgInvoiceRef !== null, draftInvoiceRef: null,
    earnings: earningsOf(w, e), currencyCode: currencyOf(w, e), isIgnored: !e.projectId && w.ignored.has(e.id),
  };
}

export function unassignedRow(w: World, e: DemoEntry): UnassignedEntry {
  return {
    id: e.id, description: e.description, startTime: iso(e.start), endTime: e.end === null ? null : iso(e.end),
    durationMinutes: minutesOf(w, e), origin: originOf(e), peluMeetingUuid: e.id.startsWith('pelu-') ? e.id.slice(5) : null,
    clientId: e.clientId,
  };
}

export function unassigned(w: World, ignored: boolean): UnassignedEntry[] {
  return w.entries.filter((e) => !e.projectId && w.ignored.has(e.id) === ignored).sort((a, b) => b.start - a.start).map((e) => unassignedRow(w, e));
}

export const runningEntries = (w: World) => w.entries.filter((e) => e.isRunning).sort((a, b) => a.start - b.start);

export function timerRows(w: World): RunningTimer[] {
  return runningEntries(w).map((e) => {
    const c = entryClient(w, e);
    const p = projectOf(w, e.projectId);
    return {
      entryId: e.id, startedAt: iso(e.start), description: e.description, projectId: e.projectId, projectName: p?.name ?? null,
      clientId: c?.id ?? null, clientName: c?.name ?? null, clientColor: c?.color ?? null, billable: e.billable,
      isAgentSession: false, lastHeartbeat: e.lastHeartbeat === null ? null : iso(e.lastHeartbeat),
    };
  });
}

export const usableProject = (w: World, p: DemoProject | null) => !!p && p.isActive && !!clientOf(w, p.clientId)?.isActive;

// ----- panel -----

const collator = () => new Intl.Collator(undefined, { sensitivity: 'base' });

export function panelData(w: World): PanelData {
  const range = periodRange(w, w.panel.period, w.panel.customStart, w.panel.customEnd);
  const inside = w.entries.filter((e) => inRange(range, e.start));
  const activity = new Map<string, number>();
  for (const e of inside) {
    const cid = projectOf(w, e.projectId)?.clientId ?? e.clientId;
    if (cid) activity.set(cid, Math.max(activity.get(cid) ?? -Infinity, e.start));
  }
  const newest = runningEntries(w).at(-1);
  if (newest) {
    const cid = projectOf(w, newest.projectId)?.clientId ?? newest.clientId;
    if (cid) activity.set(cid, Infinity);
  }
  const cmp = collator();
  const clients = w.clients.filter((c) => c.isActive).sort((a, b) => {
    const x = activity.get(a.id);
    const y = activity.get(b.id);
    if (x !== undefined && y !== undefined && x !== y) return y - x;
    if (x !== undefined && y === undefined) return -1;
    if (y !== undefined && x === undefined) return 1;
    return cmp.compare(a.name, b.name);
  }).map((c) => {
    const projects = w.projects.filter((p) => p.clientId === c.id && p.isActive).sort((a, b) => cmp.compare(a.name, b.name));
    const ids = new Set(w.projects.filter((p) => p.clientId === c.id).map((p) => p.id));
    const currency = c.currencyCode ?? defaultCurrency(w);
    return {
      id: c.id, name: c.name, color: c.color, currencyCode: currency,
      totals: totals(w, inside.filter((e) => e.projectId && ids.has(e.projectId)), currency),
      projects: projects.map((p) => ({
        id: p.id, clientId: c.id, name: p.name, totals: totals(w, inside.filter((e) => e.projectId === p.id), currency),
        runningEntryIds: w.entries.filter((e) => e.isRunning && e.projectId === p.id).map((e) => e.id),
      })),
      hasRunningTimer: w.entries.some((e) => e.isRunning && e.projectId !== null && ids.has(e.projectId)),
    };
  });
  return {
    period: w.panel.period,
    range: { start: range.start === null ? null : iso(range.start), end: range.end === null ? null : iso(range.end) },
    totals: totals(w, inside, defaultCurrency(w)), clients, clientsError: null,
    defaultExpandedClientIds: clients.slice(0, 2).map((c) => c.id), visible: w.panel.visible, mode: w.panel.mode,
    showOnboarding: !w.runtime.onboardingCompleted || w.panel.forceOnboarding, highlight: w.panel.highlight,
    firstPlayProjectId: w.panel.firstPlayProjectId,
  };
}

// ----- timeline -----

interface Block { e: DemoEntry; start: number; end: number; lane: number }

export function activities(w: World): { app: string; start: number; end: number }[] {
  const now = w.now();
  const list = [
    { app: 'Visual Studio Code', start: now - 115 * MINUTE, end: now - 90 * MINUTE },
    { app: 'Firefox', start: now - 83 * MINUTE, end: now - 68 * MINUTE },
  ];
  const meeting = w.entries.find((e) => e.id.startsWith('pelu-7f9c2b44'));
  if (meeting) list.push({ app: 'Slack', start: meeting.start - 20 * MINUTE, end: meeting.start - 6 * MINUTE });
  return list.filter((a) => a.start > localMidnight(now));
}

export function placeLanes(blocks: Block[]): number {
  const groups = new Map<string, Block[]>();
  blocks.forEach((b, i) => {
    const key = b.e.projectId ?? `#${i}`;
    groups.set(key, [...(groups.get(key) ?? []), b]);
  });
  const ordered = [...groups.values()].map((g) => g.sort((a, b) => a.start - b.start))
    .sort((a, b) => a[0]!.start - b[0]!.start);
  const placed: Block[] = [];
  for (const group of ordered) {
    const subEnds: number[] = [];
    for (const b of group) {
      let lane = subEnds.findIndex((end) => end <= b.start);
      if (lane < 0) lane = subEnds.length;
      subEnds[lane] = b.end;
      b.lane = lane;
    }
    let shift = 0;
    const clash = (s: number) => group.some((b) => placed.some((p) => p.lane === b.lane + s && p.start < b.end && b.start < p.end));
    while (clash(shift)) shift++;
    for (const b of group) b.lane += shift;
    placed.push(...group);
  }
  return Math.max(1, ...placed.map((b) => b.lane + 1));
}

export function dayTimeline(w: World, offsetArg: unknown): DayTimeline {
  const now = w.now();
  const raw = Math.trunc(Number(offsetArg) || 0);
  const dayOffset = Math.min(0, raw);
  const today = new Date(localMidnight(now));
  const dayStart = new Date(today.getFullYear(), today.getMonth(), today.getDate() + dayOffset).getTime();
  const dayEnd = new Date(today.getFullYear(), today.getMonth(), today.getDate() + dayOffset + 1).getTime();
  const isToday = dayOffset === 0;
  const blocks: Block[] = w.entries
    .filter((e) => e.start >= dayStart && e.start <= dayEnd)
    .map((e) => ({ e, start: Math.max(dayStart, e.start), end: Math.min(dayEnd, e.isRunning ? now : e.end ?? e.start), lane: 0 }))
    .filter((b) => b.end > b.start)
    .sort((a, b) => a.start - b.start);
  const laneCount = placeLanes(blocks);
  const gaps: { start: number; end: number }[] = [];
  let latest = -Infinity;
  for (const b of blocks) {
    if (latest > -Infinity && b.start - latest > 5 * MINUTE) gaps.push({ start: latest, end: b.start });
    latest = Math.max(latest, b.end);
  }
  const titles = w.settings.activityCaptureTitles === true;
  const segments: { start: string; end: string; topApps: string[]; topTitles: string[] }[] = [];
  if (isToday)
    for (const g of gaps)
      for (const a of activities(w)) {
        const s = Math.max(g.start, a.start);
        const e = Math.min(g.end, a.end);
        if (e - s >= MINUTE) segments.push({ start: iso(s), end: iso(e), topApps: [a.app], topTitles: titles ? [`${a.app} — Mock-Fenster`] : [] });
      }
  let win = { start: dayStart, end: dayEnd };
  if (blocks.length) {
    const hour = 3_600_000;
    let s = Math.min(...blocks.map((b) => b.start)) - 30 * MINUTE;
    let e = Math.max(...blocks.map((b) => b.end), isToday ? now : -Infinity) + 30 * MINUTE;
    const floorH = (x: number) => dayStart + Math.floor((x - dayStart) / hour) * hour;
    const ceilH = (x: number) => dayStart + Math.ceil((x - dayStart) / hour) * hour;
    s = floorH(s);
    e = ceilH(e);
    if (e - s < 6 * hour) {
      const pad = (6 * hour - (e - s)) / 2;
      s = floorH(s - pad);
      e = ceilH(e + pad);
    }
    if (s < dayStart) { e += dayStart - s; s = dayStart; }
    if (e > dayEnd) { s -= e - dayEnd; e = dayEnd; }
    s = Math.max(dayStart, s);
    if (e - s < 24 * hour) win = { start: s, end: e };
  }
  const hours = (win.end - win.start) / 3_600_000;
  const step = [1, 2, 3, 4, 6, 12].find((st) => Math.ceil(hours / st) <= 6) ?? 12;
  const hourTicks: string[] = [];
  const first = Math.ceil((win.start - dayStart) / (step * 3_600_000));
  for (let k = first; dayStart + k * step * 3_600_000 <= win.end; k++) hourTicks.push(iso(dayStart + k * step * 3_600_000));
  return {
    dayOffset, dayStart: iso(dayStart), dayEnd: iso(dayEnd), isToday, window: { start: iso(win.start), end: iso(win.end) }, hourTicks,
    blocks: blocks.map((b) => {
      const p = projectOf(w, b.e.projectId);
      const c = entryClient(w, b.e);
      return {
        entryId: b.e.id, start: iso(b.start), end: iso(b.end), lane: b.lane, unassigned: !b.e.projectId, running: b.e.isRunning,
        color: c?.color ?? null, description: b.e.description, notes: b.e.notes, clientName: c?.name ?? null,
        projectName: p?.name ?? null, projectId: b.e.projectId,
      };
    }),
    laneCount, gaps: gaps.map((g) => ({ start: iso(g.start), end: iso(g.end) })), segments,
    trackedSeconds: Math.round(blocks.filter((b) => b.e.projectId).reduce((s, b) => s + (b.end - b.start), 0) / 1000),
    unassignedCount: blocks.filter((b) => !b.e.projectId).length,
    captureEnabled: w.settings.activityCaptureEnabled === true,
  };
}

// ----- suggestion, untracked, status -----

export function untracked(w: World) {
  if (runningEntries(w).length) return null;
  const now = w.now();
  const workingSince = now - 17 * MINUTE;
  const lastEnd = Math.max(localMidnight(now), ...w.entries.filter((e) => !e.isRunning && e.end !== null).map((e) => e.end!));
  return { workingSince: iso(workingSince), backdatedStart: iso(Math.min(now, Math.max(workingSince, lastEnd))), minutes: 17 };
}

export function suggestion(w: World) {
  const current = runningEntries(w).at(-1)?.projectId ?? null;
  const candidates = new Set(w.projects.filter((p) => p.id !== current && usableProject(w, p)).map((p) => p.id));
  const recent = w.runtime.recentProjectIds.filter((id) => id !== current && candidates.has(id));
  const row = (id: string) => {
    const p = projectOf(w, id)!;
    // A usable project's client is there and active.
    const c = clientOf(w, p.clientId)!;
    return { projectId: p.id, projectName: p.name, clientId: c.id, clientName: c.name, clientColor: c.color };
  };
  const chips = recent.slice(1, 4).map(row);
  if (!recent.length) return { suggestion: null, chips };
  const u = untracked(w);
  return {
    suggestion: { ...row(recent[0]!), reason: { kind: 'app' as const, appName: 'Visual Studio Code', appKey: 'x11:code', iconDataUrl: null, untrackedMinutes: u ? u.minutes : null } },
    chips,
  };
}

export const hmm = (minutes: number) => `${Math.floor(minutes / 60)}:${String(minutes % 60).padStart(2, '0')}`;

function elapsed(w: World, since: number): string {
  return hmm(Math.max(0, Math.floor((w.now() - since) / MINUTE)));
}

export function taskOf(w: World, e: DemoEntry): string {
  return e.description?.trim() || projectOf(w, e.projectId)?.name || tr(w, 'Unbekanntes Projekt', 'Unknown project');
}

export function statusLine(w: World): StatusItem {
  const timers = runningEntries(w);
  const label = w.settings.trayLabel;
  if (!timers.length) {
    const today = totals(w, w.entries.filter((e) => e.start >= localMidnight(w.now())), defaultCurrency(w));
    return { iconState: 'idle', title: '', label: '', tooltip: `${tr(w, 'Tavo · Heute ', 'Tavo · Today ')}${hmm(today.baseMinutes)}${tr(w, ' erfasst', ' tracked')}`, windowTitle: 'Tavo', dotColors: [] as string[] };
  }
  if (timers.length === 1) {
    const e = timers[0]!;
    const task = taskOf(w, e);
    const time = elapsed(w, e.start);
    const short = task.length > 24 ? `${task.slice(0, 23)}…` : task;
    return {
      iconState: 'running', title: `${task} - ${time}`, tooltip: `Tavo · ${task} - ${time}`,
      label: label === 'off' ? '' : label === 'timeOnly' ? time : `${short} - ${time}`,
      windowTitle: `Tavo · ${task} · ${time}`, dotColors: [entryClient(w, e)?.color ?? '#E9B949'],
    };
  }
  const time = elapsed(w, timers[0]!.start);
  return {
    iconState: 'multi', title: time, tooltip: `Tavo · ${timers.length}${tr(w, ' Timer · ', ' timers · ')}${time}`,
    label: label === 'off' ? '' : time, windowTitle: `Tavo · ${timers.length} Timer · ${time}`,
    dotColors: timers.slice(0, 4).map((e) => entryClient(w, e)?.color ?? '#E9B949'),
  };
}

// ----- shell, backup, snapshot -----

export function hotkeyState(w: World): HotkeyState {
  const accelerator = String(w.settings.toggleShortcut ?? '').trim();
  const portal = w.sw.hotkey === 'portal';
  const status = !accelerator ? 'disabled' : w.sw.hotkey === 'rejected' ? 'rejected' : portal ? 'activePortal' : 'active';
  const trigger = portal && accelerator ? 'Meta+Ctrl+T' : null;
  return {
    accelerator, defaultAccelerator: w.sw.windowsPlatform ? 'Ctrl+Alt+T' : 'Ctrl+Super+T', status,
    message: status === 'rejected' ? tr(w, 'Das Kürzel ist bereits belegt.', 'The shortcut is already in use.') : trigger,
    trigger, configurable: portal && !!accelerator,
  };
}

export function updateChannel(w: World): ShellState['updateChannel'] {
  const u = w.sw.updates;
  if (u === 'inApp' || u === 'notConfigured') return u;
  if (u === 'none' || u === 'blocked') return 'none';
  return w.sw.os === 'macos' ? 'inApp' : 'none';
}

export function shellData(w: World): ShellState {
  const sw = w.sw;
  const available = sw.miniAvail === 'available';
  const channel = updateChannel(w);
  return {
    os: sw.os, session: sw.os === 'macos' ? 'macos' : sw.os === 'windows' ? 'windows' : sw.session,
    panelMode: w.panel.mode, trayAvailable: w.panel.mode === 'popover', showTrayHint: sw.os === 'windows' || sw.windowsPlatform,
    hotkey: hotkeyState(w), appLearningAvailable: true, nudgeSurface: 'window', autostartActive: w.settings.launchAtLogin === true,
    toggleCommand: 'tavo --toggle', dataDir: '~/.local/share/tavo', logDir: '~/.local/share/tavo/logs', locale: sw.locale,
    firstWeekday: firstWeekday(sw.locale), hourCycle: hourCycle(sw.locale), composited: sw.composited,
    miniTimer: {
      availability: sw.miniAvail, backend: available ? 'floating' : 'none', canHideFromCapture: available && sw.os === 'windows',
      visible: w.settings.miniTimer.enabled,
    },
    updateChannel: channel, canCheckForUpdates: channel === 'inApp' || sw.updates === 'blocked',
    updateAvailable: channel === 'inApp' ? w.update.available : null,
  };
}

export function backupStatus(w: World): BackupStatus {
  const folder = w.settings.backup.folder;
  return {
    lastBackupAt: w.runtime.lastBackupAt === null ? null : iso(w.runtime.lastBackupAt), encrypted: w.runtime.backupPassword !== null,
    folderReachable: !!folder && !folder.startsWith('/Volumes/'), busy: false, lastFailure: w.runtime.backupFailure,
  };
}

export function snapshot(w: World): AppSnapshot {
  const todayStart = localMidnight(w.now());
  const s = suggestion(w);
  return {
    revision: w.revision, dataRevision: w.dataRevision, now: iso(w.now()), appVersion: '0.1.0-mock', appBuild: '1',
    settings: structuredClone(w.settings), currencyCode: defaultCurrency(w), timers: timerRows(w),
    today: totals(w, w.entries.filter((e) => e.start >= todayStart && e.projectId), defaultCurrency(w)),
    panel: panelData(w), timeline: dayTimeline(w, 0), suggestion: s.suggestion, chips: s.chips, untracked: untracked(w),
    unassigned: unassigned(w, false), onboarding: { completed: w.runtime.onboardingCompleted, phase: w.runtime.phase },
    nudge: w.nudge ? structuredClone(w.nudge) : null, recovery: null, idleRecovery: null, lastError: w.lastError,
    status: statusLine(w), shell: shellData(w), backup: backupStatus(w), recentProjectIds: [...w.runtime.recentProjectIds],
    internalHintDismissed: w.runtime.internalHintDismissed,
    suite: {
      peluInstalled: w.sw.suite !== 'ranvo', ranvoInstalled: w.sw.suite !== 'pelu',
      ranvoSyncFailedAt: w.runtime.suiteSyncFailedAt === null ? null : iso(w.runtime.suiteSyncFailedAt),
      agentHooksBroken: [...w.runtime.agentHooksBroken],
    },
  };
}

// ----- mini timer -----

export function miniView(w: World): MiniTimerView {
  const rows = runningEntries(w).map((e) => ({ id: e.id, task: taskOf(w, e), start: e.start, color: entryClient(w, e)?.color ?? null }));
  for (let i = rows.length; i < w.sw.miniRows; i++) {
    const n = (i % 4) + 1;
    const p = w.projects.find((x) => x.clientId === `C${n}-DEMO-0000-0000-000000000000`);
    const c = clientOf(w, `C${n}-DEMO-0000-0000-000000000000`);
    rows.push({ id: `mini-${i}`, task: p?.name ?? tr(w, 'Projekt', 'project'), start: w.now() - (37 + 11 * i) * MINUTE, color: i === 4 ? null : c?.color ?? null });
  }
  const label = w.settings.trayLabel;
  const common = {
    rows: rows.slice(0, 6).map((r) => ({ entryId: r.id, task: r.task, time: elapsed(w, r.start), color: (r.color ?? '#E9B949').toUpperCase(), stopLabel: tr(w, `${r.task} stoppen`, `Stop ${r.task}`) })),
    projects: [
      { projectId: 'mock-p1', name: 'Kiosk Studio · Wartung', color: '#58C383' },
      { projectId: 'mock-p2', name: 'Nordlys · Mobile App', color: '#5B8DEF' },
    ],
    labels: {
      running: tr(w, 'Läuft', 'Running'), start: tr(w, 'Starten', 'Start'), parallelHint: tr(w, 'Strg-Klick startet parallel', 'Ctrl-click starts in parallel'),
      open: tr(w, 'Tavo öffnen', 'Open Tavo'), toggle: tr(w, 'Timer und Projekte', 'Timers and projects'),
    },
    opensDown: w.sw.down, a11yHint: tr(w, 'Klicken öffnet oder schließt Tavo.', 'Click to open or close Tavo.'),
  };
  const next = { nextProjectId: null, nextProjectName: null, nextPrefix: null };
  if (!rows.length)
    return {
      ...common, iconState: 'idle', task: null, time: null, dotColors: [], overflow: 0, a11yLabel: tr(w, 'Tavo – kein Timer läuft', 'Tavo – no timer running'),
      entryId: null, color: '#5B8DEF', nextProjectId: 'mock-next', nextProjectName: 'Mobile App', nextPrefix: tr(w, 'Weiter mit', 'Continue with'),
      actionLabel: tr(w, 'Timer für Mobile App starten', 'Start timer for Mobile App'),
    };
  if (rows.length === 1) {
    const r = rows[0]!;
    const task = w.sw.task ?? r.task;
    const time = elapsed(w, r.start);
    return {
      ...common, ...next, iconState: 'running', task: label === 'taskAndTime' ? task : null, time: label === 'off' ? null : time, dotColors: [],
      overflow: 0, a11yLabel: `Tavo: ${task} - ${time}`, entryId: r.id, color: (r.color ?? '#E9B949').toUpperCase(),
      actionLabel: tr(w, `${task} stoppen`, `Stop ${task}`),
    };
  }
  const time = elapsed(w, Math.min(...rows.map((r) => r.start)));
  return {
    ...common, ...next, iconState: 'multi', task: null, time: label === 'off' ? null : time,
    dotColors: rows.slice(0, 4).map((r) => (r.color ?? '#E9B949').toUpperCase()), overflow: Math.max(0, rows.length - 4),
    a11yLabel: `Tavo: ${time}`, entryId: null, color: null, actionLabel: null,
  };
}

export { INTERNAL_CLIENT };
