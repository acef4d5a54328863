// What each command does to the demo world and what it answers, in the native side's shapes.
// A refusal throws one text, as the native commands reject.
import type { CommandAnswer, CommandArgs } from '../bridge/demo-api';
import { DEFAULT_SETTINGS } from '../bridge/wire.gen';
import type {
  CommandName, CompanionPairingView, SavedFilter, SuiteCommand, SuiteSearchHit, WebhookDeliveryView, WebhookSummary,
} from '../bridge/wire.gen';
import { uiText } from '../kit/i18n/locale.svelte';
import {
  DAY, INTERNAL_CLIENT, INTERNAL_PROJECT, MINUTE, entry, internalArea, iso, localMidnight, newId, touchRecent, tr, unixSeconds, weekShiftDays,
  type DemoClient, type DemoEntry, type DemoProject, type World,
} from './world';
import {
  backupStatus, clientOf, dayTimeline, entryRow, hotkeyState, inRange, miniView, minutesOf, periodRange,
  projectOf, runningEntries, snapshot, unassigned, untracked, updateChannel, usableProject,
} from './views';
import { PERIODS, dayReview, meetingProposals, report } from './review';

export interface Context {
  w: World;
  emit(event: string, payload?: unknown): void;
  publish(dataChanged: boolean): void;
  showPanel(reason: string): void;
  hidePanel(reason: string): void;
  sleep(ms: number): Promise<void>;
  later(fn: () => void, ms: number): void;
  log(level: 'info' | 'warn', ...args: unknown[]): void;
}

type Args = Record<string, unknown>;
// Each command takes the arguments the bridge builds and answers what the native side answers.
type Handlers = { [K in CommandName]: (c: Context, a: CommandArgs[K]) => CommandAnswer<K> };

const ONBOARDING_PHASES = ['quickTrack', 'nudge', 'timeline', 'drag', 'trayHint', 'setup'] as const;

const str = (v: unknown): string => (typeof v === 'string' ? v : '');
// One of the texts a field allows, or the fallback.
const oneOf = <T extends string>(v: unknown, texts: readonly T[], fallback: T): T => texts.find((t) => t === v) ?? fallback;
const SUITE_APPS = ['pelu', 'tavo', 'ranvo', 'core', 'vux'] as const satisfies readonly SuiteSearchHit['app'][];
const WEBHOOK_EVENTS = [
  'time_entry_created', 'time_entry_updated', 'time_entry_deleted', 'time_entry_started', 'time_entry_stopped',
  'project_created', 'project_updated', 'client_created', 'client_updated',
] as const satisfies readonly WebhookSummary['events'][number][];
const obj = (v: unknown): Args => (v && typeof v === 'object' ? (v as Args) : {});
const nothing = (): null => null;
const logged = (name: string) => (c: Context, a: Args): null => {
  c.log('info', `[mock] ${name}`, a);
  return null;
};

function findEntry(w: World, id: unknown): DemoEntry {
  const key = str(id).toLowerCase();
  const e = w.entries.find((x) => x.id.toLowerCase() === key);
  if (!e) throw 'Time entry not found';
  return e;
}

function stopAt(e: DemoEntry, t: number): void {
  e.isRunning = false;
  e.end = t;
  e.durationMinutes = Math.max(0, Math.floor((t - e.start) / MINUTE));
}

function parseTime(v: unknown): number {
  const ms = Date.parse(str(v));
  if (!Number.isFinite(ms)) throw 'Invalid time';
  return ms;
}

// The end moves forward by whole days until it is not before the start.
function spanOf(w: World, startText: unknown, endText: unknown): [number, number] {
  const start = parseTime(startText);
  let end = parseTime(endText);
  while (end < start) end += DAY;
  if (end === start) throw tr(w, 'Die Endzeit muss nach der Startzeit liegen.', 'End time must be after start time.');
  if (end - start > DAY) throw tr(w, 'Ein Eintrag darf höchstens 24 Stunden dauern.', 'An entry can be at most 24 hours long.');
  return [start, end];
}

const blank = (v: unknown) => str(v).trim() === '';
const fold = (s: string) => s.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();
const newest = (a: DemoEntry, b: DemoEntry) => b.start - a.start;

function requireProject(w: World, id: unknown): DemoProject {
  const p = projectOf(w, str(id) || null);
  if (!p) throw 'Client or project not found';
  return p;
}

function internalRefusal(w: World): string {
  return tr(w, '„Intern“ ist Tavos eigener Bereich und lässt sich nicht ändern oder löschen.', '“Internal” is Tavo’s own area and can’t be changed or deleted.');
}

function clientFrom(c: Context, id: string | null, input: Args, existing: DemoClient | null): DemoClient {
  const { w } = c;
  const name = str(input.name).trim();
  if (!name) throw tr(w, 'Bitte einen Namen eingeben.', 'Please enter a name.');
  if (w.clients.some((x) => x.isActive && x.id !== id && x.name.trim().toLowerCase() === name.toLowerCase()))
    throw tr(w, 'Ein Kunde mit diesem Namen existiert bereits.', 'A client with this name already exists.');
  const increment = typeof input.roundingIncrementMinutes === 'number' ? input.roundingIncrementMinutes : null;
  const stamp = iso(w.now());
  return {
    id: id ?? newId(), name, color: typeof input.color === 'string' ? input.color : null,
    currencyCode: typeof input.currencyCode === 'string' && input.currencyCode ? input.currencyCode : null,
    hourlyRate: typeof input.hourlyRate === 'number' ? input.hourlyRate : 0, roundingIncrementMinutes: increment,
    roundingMode: increment !== null && increment > 1 && typeof input.roundingMode === 'string' ? input.roundingMode : null,
    isActive: existing?.isActive ?? true, createdAt: existing?.createdAt ?? stamp, updatedAt: stamp, zgOrgId: existing?.zgOrgId ?? null,
  };
}

function projectFrom(c: Context, id: string | null, input: Args, existing: DemoProject | null): DemoProject {
  const { w } = c;
  const name = str(input.name).trim();
  if (!name) throw tr(w, 'Bitte einen Namen eingeben.', 'Please enter a name.');
  const clientId = str(input.clientId) || existing?.clientId || '';
  if (!clientOf(w, clientId)) throw 'Client not found';
  const num = (v: unknown) => (typeof v === 'number' ? v : null);
  const increment = num(input.roundingIncrementMinutes);
  const stamp = iso(w.now());
  return {
    id: id ?? newId(), clientId, name, projectDescription: typeof input.projectDescription === 'string' ? input.projectDescription : null,
    hourlyRate: num(input.hourlyRate) ?? 0, billableDefault: typeof input.billableDefault === 'boolean' ? input.billableDefault : true,
    roundingIncrementMinutes: increment, roundingMode: increment !== null && increment > 1 && typeof input.roundingMode === 'string' ? input.roundingMode : null,
    budgetType: typeof input.budgetType === 'string' ? input.budgetType : null, budgetAmount: num(input.budgetAmount),
    budgetPeriod: typeof input.budgetPeriod === 'string' ? input.budgetPeriod : null, isActive: existing?.isActive ?? true,
    createdAt: existing?.createdAt ?? stamp, updatedAt: stamp, zgEngagementId: existing?.zgEngagementId ?? null,
  };
}

function billableOf(w: World, p: DemoProject): boolean {
  return p.clientId !== INTERNAL_CLIENT && p.billableDefault;
}

function navigate(c: Context, page: string, pane: string | null, section: string | null): void {
  c.emit('main://navigate', { page, pane, section });
}

function completeOnboarding(w: World): void {
  if (!w.runtime.onboardingCompleted) {
    w.settings.idle.detectionEnabled = true;
    w.settings.activityCaptureEnabled = true;
  }
  w.runtime.onboardingCompleted = true;
  w.runtime.phase = 'quickTrack';
  w.panel.forceOnboarding = false;
}

const SUITE_RESULTS = (w: World): SuiteSearchHit[] => {
  const minuteAgo = iso(w.now() - MINUTE);
  const actions = [
    { actionId: 'vux.knockContact', title: tr(w, 'Anklopfen', 'Knock'), titleDe: 'Anklopfen', titleEn: 'Knock', params: ['contactId'] },
    { actionId: 'vux.openContactChat', title: tr(w, 'Chat öffnen', 'Open chat'), titleDe: 'Chat öffnen', titleEn: 'Open chat', params: ['contactId'] },
  ];
  const contact = (id: string, name: string, status: 'available' | 'busy'): SuiteSearchHit => ({
    kind: 'contact', app: 'vux', urn: `zarvo:vux/contact/${id}`, title: name,
    facts: { type: 'contact', status, observedAt: minuteAgo, vuxRunning: true }, deepLink: null, actions,
  });
  return [
    {
      kind: 'meeting', app: 'pelu', urn: 'zarvo:pelu/meeting/m-demo-1', title: 'Sprint-Review Nordlys',
      facts: { type: 'meeting', start: '2026-11-10T09:00:00Z', durationSeconds: 3120, attendeeCount: 4 }, deepLink: 'pelu://meeting?uuid=m-demo-1',
    },
    {
      kind: 'task', app: 'pelu', urn: 'zarvo:pelu/task/t-demo-1', title: 'Angebot an Nordlys senden',
      facts: { type: 'task', done: false, assignee: 'Wenke', meeting: { urn: 'zarvo:pelu/meeting/m-demo-1', title: 'Sprint-Review Nordlys', start: '2026-11-10T09:00:00Z' } }, deepLink: null,
    },
    invoiceHit('i-demo-42', 'RE-2026-0042', 428400, '2026-11-10', 'final'),
    {
      kind: 'expense', app: 'ranvo', urn: 'zarvo:ranvo/expense/x-demo-1', title: 'Bahnticket',
      facts: { type: 'expense', vendor: 'DB Fernverkehr', grossCents: 8990, currencyCode: 'EUR', date: '2026-11-04' }, deepLink: null,
    },
    contact('5d0c3c1e-8a51-4f0e-9a0d-6c2b7e1f0a01', 'Amund Korvald', 'available'),
    contact('9b7e2f44-1c3d-4e5a-8b6f-2d4c6e8a0b02', 'Liska Oberholm', 'busy'),
  ];
};

function invoiceHit(id: string, number: string, grossCents: number, issueDate: string, state: string): SuiteSearchHit {
  return {
    kind: 'invoice', app: 'ranvo', urn: `zarvo:ranvo/invoice/${id}`, title: number,
    facts: { type: 'invoice', number, customer: 'Nordlys AS', grossCents, currencyCode: 'EUR', issueDate, state },
    deepLink: `ranvo://invoice?id=${id}`,
  };
}
const OLD_INVOICE = invoiceHit('i-demo-7', 'RE-2024-0007', 95000, '2024-03-04', 'paid');

const QR_PLACEHOLDER = (() => {
  let cells = '';
  for (let y = 0; y < 8; y++) for (let x = 0; x < 8; x++) if ((x + y) % 2 === 0) cells += `<rect x="${x}" y="${y}" width="1" height="1"/>`;
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect width="8" height="8" fill="#fff"/><g fill="#000">${cells}</g></svg>`;
})();

const DEMO_BACKUP_PASSWORD = 'tavo';
const UPDATE_TOTAL = 25_165_824;

function companionStatus(w: World) {
  return { enabled: true, listening: true, port: 52311, error: null, pairings: structuredClone(w.pairings), receivedThisSession: 1 };
}

export const HANDLERS = {
  // ----- windows -----
  get_snapshot: (c) => snapshot(c.w),
  open_main_window: (c, a) => {
    const page = str(a.page) || 'heute';
    c.hidePanel(page === 'berichte' ? 'openReports' : page === 'einstellungen' ? 'openSettings' : 'openMain');
    const section = page === 'kunden' && /^[A-Za-z0-9_-]{1,64}$/.test(str(a.section)) ? str(a.section) : null;
    navigate(c, page, null, section);
    return null;
  },
  open_settings_window: (c, a) => {
    c.hidePanel('openSettings');
    navigate(c, 'einstellungen', str(a.tab) || null, str(a.section) || null);
    return null;
  },
  open_reports_window: (c) => {
    c.hidePanel('openReports');
    navigate(c, 'berichte', null, null);
    return null;
  },
  main_set_dirty: nothing,
  close_main_window: logged('close_main_window'),
  quit_app: logged('quit_app'),
  open_external: (c, a) => {
    const target = str(a.target);
    if (/^https?:\/\//i.test(target) && typeof window !== 'undefined') window.open(target, '_blank', 'noopener,noreferrer');
    else c.log('info', '[mock] open_external', target);
    return null;
  },
  reveal_path: logged('reveal_path'),
  open_data_folder: logged('open_data_folder'),
  open_log_folder: logged('open_log_folder'),
  clear_error: (c) => {
    c.w.lastError = null;
    c.publish(false);
    return null;
  },

  // ----- settings and updates -----
  update_settings: (c, a) => {
    const patch = a.patch ?? {};
    const s = c.w.settings;
    if (typeof patch.language === 'string') s.language = patch.language.trim() || null;
    if (patch.appearance) s.appearance = patch.appearance;
    if (patch.panelMode) s.panelMode = patch.panelMode;
    if (patch.trayLabel) s.trayLabel = patch.trayLabel;
    if (typeof patch.launchAtLogin === 'boolean') s.launchAtLogin = patch.launchAtLogin;
    if (typeof patch.activityCaptureEnabled === 'boolean') s.activityCaptureEnabled = patch.activityCaptureEnabled;
    if (typeof patch.activityCaptureTitles === 'boolean') s.activityCaptureTitles = patch.activityCaptureTitles;
    // A section is read whole: the keys it leaves out take their defaults.
    if (patch.reminder) s.reminder = { ...DEFAULT_SETTINGS.reminder, ...structuredClone(patch.reminder) };
    if (patch.idle) s.idle = { ...DEFAULT_SETTINGS.idle, ...structuredClone(patch.idle) };
    if (patch.nudge) s.nudge = { ...DEFAULT_SETTINGS.nudge, ...structuredClone(patch.nudge) };
    if (patch.billing) s.billing = { ...DEFAULT_SETTINGS.billing, ...structuredClone(patch.billing) };
    if (patch.agents) s.agents = { ...DEFAULT_SETTINGS.agents, ...structuredClone(patch.agents) };
    if (patch.miniTimer) s.miniTimer = { ...DEFAULT_SETTINGS.miniTimer, ...structuredClone(patch.miniTimer) };
    if (patch.updates) s.updates = { ...DEFAULT_SETTINGS.updates, ...structuredClone(patch.updates) };
    if (patch.backupSchedule) s.backup = { ...s.backup, ...structuredClone(patch.backupSchedule) };
    c.publish(false);
    return null;
  },
  set_toggle_shortcut: async (c, a) => {
    await c.sleep(150);
    c.w.settings.toggleShortcut = str(a.accelerator).trim();
    c.publish(false);
    return hotkeyState(c.w);
  },
  configure_toggle_shortcut: async (c) => {
    await c.sleep(100);
    c.log('info', '[mock] configure_toggle_shortcut');
    return null;
  },
  check_for_updates: async (c) => {
    const { w } = c;
    await c.sleep(400);
    if (w.sw.updates === 'blocked') throw uiText('settings.general.updates.notice.moveToApplications');
    if (updateChannel(w) !== 'inApp')
      return { available: false, version: null, notes: null, message: uiText(w.sw.os === 'macos' ? 'settings.general.updates.notice.notConfigured' : 'settings.general.updates.notice.noInAppUpdater') };
    if (w.sw.updateFail === 'check') throw 'error sending request for url (https://updates.tavo.example/latest.json)';
    w.update.available = w.sw.update;
    c.publish(false);
    if (w.update.available) return { available: true, version: w.update.available, notes: 'Neu: Updater für die macOS-App.', message: null };
    w.update.downloaded = null;
    return { available: false, version: null, notes: null, message: uiText('settings.general.updates.notice.upToDate') };
  },
  download_update: async (c) => {
    const { w } = c;
    if (!w.update.available) throw uiText('settings.general.updates.notice.noUpdate');
    for (let k = 0; k <= 12; k++) {
      if (k > 0) await c.sleep(150);
      c.emit('zarvo://update-progress', { downloaded: k * 2 * 1024 * 1024, total: UPDATE_TOTAL, installing: false });
    }
    if (w.sw.updateFail === 'download') throw 'The update signature could not be verified.';
    w.update.downloaded = w.update.available;
    return w.update.downloaded;
  },
  install_update: async (c, a) => {
    const { w } = c;
    if (!w.update.downloaded) throw uiText('settings.general.updates.notice.notDownloaded');
    const confirmed = new Set(Array.isArray(a.confirmedTimerIds) ? a.confirmedTimerIds.map(String) : []);
    if (runningEntries(w).some((e) => !confirmed.has(e.id))) throw uiText('settings.general.updates.notice.unconfirmedTimers');
    await c.sleep(600);
    if (w.sw.updateFail === 'install') throw 'failed to install the update: the app bundle could not be replaced';
    w.update.available = null;
    w.update.downloaded = null;
    c.log('info', '[mock] restart after the update');
    c.publish(false);
    return null;
  },
  whats_new_media: () => {
    throw 'Offline preview: no media.';
  },
  whats_new_from_swift: () => false,
  send_feedback: async (c, a) => {
    await c.sleep(500);
    c.log('info', '[mock] send_feedback', a.kind, a.includeLogs);
    return null;
  },

  // ----- panel -----
  panel_ready: nothing,
  panel_report_height: nothing,
  panel_set_modal: nothing,
  panel_set_hold: nothing,
  panel_touch: nothing,
  panel_esc_root: (c) => {
    c.hidePanel('esc');
    return null;
  },
  panel_hide: (c, a) => {
    c.hidePanel(str(a.reason));
    return null;
  },
  panel_set_period: (c, a) => {
    const p = c.w.panel;
    const period = str(a.period);
    const start = str(a.customStart) || null;
    if (period === 'custom' && start) {
      p.period = 'custom';
      p.customStart = start;
      p.customEnd = str(a.customEnd) || start;
    } else {
      // The panel offers this month and a custom range; a custom one without its start is this month.
      p.period = 'thisMonth';
      p.customStart = null;
      p.customEnd = null;
    }
    c.publish(false);
    return null;
  },

  // ----- timers -----
  start_timer: (c, a) => {
    const { w } = c;
    const request = obj(a.request);
    const p = projectOf(w, str(request.projectId) || null);
    if (!p || !p.isActive) throw 'Client or project not found';
    const now = w.now();
    w.panel.firstPlayProjectId = null;
    if (request.mode === 'replace') for (const e of runningEntries(w)) stopAt(e, now);
    const u = untracked(w);
    const start = request.backdateToUntracked === true && u ? Date.parse(u.backdatedStart) : now;
    const name = p.name || tr(w, 'Projekt', 'project');
    const e = entry({
      id: newId(), clientId: p.clientId, projectId: p.id, start, isRunning: true, isManual: false, lastHeartbeat: now,
      description: str(request.description).trim() || tr(w, `Arbeit an ${name}`, `Working on ${name}`), billable: billableOf(w, p),
    });
    w.entries.push(e);
    touchRecent(w, p.id);
    if (w.nudge) {
      c.emit('nudge://hide', { nudgeId: w.nudge.id });
      w.nudge = null;
    }
    c.publish(true);
    c.hidePanel('timerStarted');
    return e.id;
  },
  stop_timer: (c, a) => {
    const e = findEntry(c.w, a.entryId);
    if (e.isRunning) stopAt(e, c.w.now());
    c.publish(true);
    return null;
  },
  stop_timer_at: (c, a) => {
    const { w } = c;
    const e = findEntry(w, a.entryId);
    const end = parseTime(a.endTime);
    if (end <= e.start) throw uiText('timer.error.stopAtBeforeStart');
    if (end > w.now() + 90_000) throw uiText('timer.error.stopAtFuture');
    if (e.isRunning) stopAt(e, Math.min(end, w.now()));
    c.publish(true);
    return null;
  },
  stop_all_timers: (c) => {
    for (const e of runningEntries(c.w)) stopAt(e, c.w.now());
    c.publish(true);
    return null;
  },
  resolve_recovery: (c) => (c.publish(false), null),
  resolve_idle_recovery: (c) => (c.publish(false), null),
  update_running_entry: (c, a) => {
    const { w } = c;
    const e = findEntry(w, a.entryId);
    const input = obj(a.input);
    if (!e.isRunning) throw tr(w, 'Der Timer läuft nicht mehr.', 'The timer is no longer running.');
    const start = parseTime(input.startTime);
    if (start > w.now()) throw tr(w, 'Der Beginn liegt in der Zukunft.', 'The start is in the future.');
    const p = requireProject(w, str(input.projectId) || e.projectId);
    const clash = w.entries.some((x) => x !== e && !x.isRunning && x.projectId === p.id && x.start < w.now() && x.end !== null && start < x.end);
    if (clash) throw tr(w, 'Der Beginn überschneidet sich mit einem beendeten Eintrag dieses Projekts.', 'The start overlaps a finished entry of this project.');
    if (p.id !== e.projectId) e.billable = billableOf(w, p);
    e.clientId = p.clientId;
    e.projectId = p.id;
    e.description = str(input.description).trim();
    e.start = start;
    e.lastHeartbeat = w.now();
    c.publish(true);
    return null;
  },

  // ----- entries -----
  get_entry: (c, a) => {
    const e = c.w.entries.find((x) => x.id === str(a.entryId));
    return e ? entryRow(c.w, e) : null;
  },
  get_project_entries: (c, a) => {
    const r = periodRange(c.w, str(a.period));
    return c.w.entries.filter((e) => e.projectId === str(a.projectId) && inRange(r, e.start)).sort(newest).map((e) => entryRow(c.w, e));
  },
  get_day_timeline: (c, a) => dayTimeline(c.w, a.dayOffset),
  prepare_backfill: (c, a) => {
    const { w } = c;
    const start = parseTime(a.start);
    const end = parseTime(a.end);
    const timeline = dayTimeline(w, 0);
    const seg = timeline.segments.find((s) => Date.parse(s.start) < end && start < Date.parse(s.end));
    const description = seg ? seg.topTitles[0] ?? (seg.topApps.length ? seg.topApps.join(' · ') : tr(w, 'Nachtrag', 'Backfill')) : tr(w, 'Nachtrag', 'Backfill');
    const recent = projectOf(w, w.runtime.recentProjectIds[0] ?? null);
    return { start: iso(start), end: iso(end), description, suggestedClientId: recent?.clientId ?? null, suggestedProjectId: recent?.id ?? null };
  },
  add_manual_entry: (c, a) => {
    const { w } = c;
    const input = obj(a.input);
    const p = projectOf(w, str(input.projectId) || null);
    if (!p || p.clientId !== str(input.clientId)) throw 'Client or project not found';
    if (blank(input.description)) throw tr(w, 'Bitte eine Beschreibung eingeben.', 'Please enter a description.');
    const [start, end] = spanOf(w, input.startTime, input.endTime);
    if (start > w.now()) throw tr(w, 'Der Start darf nicht in der Zukunft liegen.', 'Start time cannot be in the future.');
    const e = entry({
      id: newId(), clientId: p.clientId, projectId: p.id, description: str(input.description).trim(), start, end,
      durationMinutes: Math.floor((end - start) / MINUTE), billable: typeof input.billable === 'boolean' ? input.billable : billableOf(w, p),
      notes: blank(input.notes) ? null : str(input.notes),
    });
    w.entries.push(e);
    c.publish(true);
    return e.id;
  },
  update_entry: (c, a) => {
    const { w } = c;
    const e = findEntry(w, a.entryId);
    const input = obj(a.input);
    if (e.zgInvoiceRef && input.unlockInvoiced !== true) throw tr(w, 'Dieser Eintrag ist fakturiert.', 'This entry is invoiced.');
    const p = str(input.projectId) ? requireProject(w, input.projectId) : null;
    const [start, end] = spanOf(w, input.startTime, input.endTime);
    e.clientId = p?.clientId ?? (str(input.clientId) || null);
    e.projectId = p?.id ?? null;
    e.description = str(input.description);
    e.notes = blank(input.notes) ? null : str(input.notes);
    e.billable = input.billable === true;
    e.start = start;
    e.end = end;
    e.durationMinutes = Math.floor((end - start) / MINUTE);
    e.isRunning = false;
    c.publish(true);
    return null;
  },
  delete_entry: (c, a) => {
    const { w } = c;
    const e = findEntry(w, a.entryId);
    if (e.zgInvoiceRef && a.unlockInvoiced !== true) throw tr(w, 'Fakturierte Einträge können nicht gelöscht werden.', "Invoiced entries can't be deleted.");
    w.entries.splice(w.entries.indexOf(e), 1);
    w.ignored.delete(e.id);
    c.publish(true);
    return null;
  },
  set_entry_ignored: (c, a) => {
    const e = findEntry(c.w, a.entryId);
    if (a.ignored === true) {
      if (e.projectId) throw 'Only entries without a project can be ignored';
      c.w.ignored.add(e.id);
    } else c.w.ignored.delete(e.id);
    c.publish(true);
    return null;
  },
  list_ignored_entries: (c) => unassigned(c.w, true),
  assign_entry: (c, a) => {
    const e = findEntry(c.w, a.entryId);
    const p = requireProject(c.w, a.projectId);
    e.projectId = p.id;
    e.clientId = p.clientId;
    e.billable = billableOf(c.w, p);
    c.w.ignored.delete(e.id);
    c.publish(true);
    return null;
  },
  search_entries: async (c, a) => {
    await c.sleep(120);
    const q = fold(str(a.query).trim());
    if (!q) return { entries: [], truncated: false };
    const hits = c.w.entries.filter((e) => fold(e.description ?? '').includes(q) || fold(e.notes ?? '').includes(q)).sort(newest);
    return { entries: hits.slice(0, 200).map((e) => entryRow(c.w, e)), truncated: hits.length > 200 };
  },
  get_bucket_entries: (c, a) => {
    const start = parseTime(a.start);
    const d = new Date(start);
    const end = a.granularity === 'month' ? new Date(d.getFullYear(), d.getMonth() + 1, d.getDate(), d.getHours(), d.getMinutes()).getTime()
      : a.granularity === 'week' ? new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7, d.getHours(), d.getMinutes()).getTime()
      : new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1, d.getHours(), d.getMinutes()).getTime();
    return c.w.entries.filter((e) => clientOf(c.w, e.clientId) && e.start >= start && e.start < end).sort((x, y) => x.start - y.start).map((e) => entryRow(c.w, e));
  },
  list_entries: async (c, a) => {
    await c.sleep(80);
    const r = periodRange(c.w, str(a.period));
    return c.w.entries.filter((e) => inRange(r, e.start)).sort(newest).map((e) => entryRow(c.w, e));
  },
  reset_all_entries: (c) => {
    c.w.entries = [];
    c.w.ignored.clear();
    c.publish(true);
    return null;
  },

  // ----- saved filters -----
  list_saved_filters: (c) => [...c.w.savedFilters].sort((x, y) => new Intl.Collator('de').compare(x.name, y.name)).map((f) => ({ ...f })),
  save_filter: (c, a) => {
    const input = obj(a.input);
    const name = str(input.name).trim();
    if (!name) throw 'Filter name is required';
    const same = c.w.savedFilters.findIndex((f) => f.name.toLowerCase() === name.toLowerCase());
    const record: SavedFilter = {
      id: same >= 0 ? c.w.savedFilters[same]!.id : newId(), name, chip: str(input.chip), query: str(input.query).trim(),
      clientId: str(input.clientId) || null, period: oneOf(input.period, PERIODS, 'allTime'),
    };
    if (same >= 0) c.w.savedFilters[same] = record;
    else c.w.savedFilters.push(record);
    return { ...record };
  },
  delete_saved_filter: (c, a) => {
    c.w.savedFilters = c.w.savedFilters.filter((f) => f.id !== str(a.filterId));
    return null;
  },

  // ----- day review -----
  get_meeting_proposals: (c) => meetingProposals(c.w),
  get_day_review: (c, a) => dayReview(c.w, a.dayOffset),
  set_day_proposal_dismissed: (c, a) => {
    const day = dayReview(c.w, a.dayOffset).day;
    const set = c.w.dismissed.get(day) ?? new Set<string>();
    if (a.dismissed === true) set.add(str(a.key));
    else set.delete(str(a.key));
    c.w.dismissed.set(day, set);
    return dayReview(c.w, a.dayOffset);
  },
  accept_day_proposals: (c, a) => {
    const { w } = c;
    const review = dayReview(w, a.dayOffset);
    let accepted = 0, skipped = 0, failed = 0;
    let error: string | null = null;
    for (const choice of Array.isArray(a.choices) ? a.choices.map(obj) : []) {
      const proposal = review.proposals.find((p) => p.key === str(choice.key));
      const projectId = str(choice.projectId) || proposal?.projectId || null;
      const project = projectOf(w, projectId);
      if (!proposal || !project) {
        skipped++;
        continue;
      }
      if (proposal.invoiced) {
        failed++;
        error ??= tr(w, 'Dieser Eintrag ist fakturiert.', 'This entry is invoiced.');
        continue;
      }
      if (proposal.kind === 'meeting' && proposal.entryId) {
        const e = w.entries.find((x) => x.id === proposal.entryId);
        if (!e) {
          skipped++;
          continue;
        }
        e.projectId = project.id;
        e.clientId = project.clientId;
        e.billable = billableOf(w, project);
      } else {
        const start = Date.parse(proposal.start);
        const end = Date.parse(proposal.end);
        w.entries.push(entry({
          id: newId(), clientId: project.clientId, projectId: project.id, description: proposal.description || tr(w, 'Nachtrag', 'Backfill'),
          start, end, durationMinutes: Math.floor((end - start) / MINUTE), billable: billableOf(w, project),
        }));
      }
      accepted++;
    }
    if (accepted > 0) c.publish(true);
    return { accepted, skipped, failed, error, review: dayReview(w, a.dayOffset) };
  },

  // ----- suite -----
  suite_search: (c, a) => {
    const q = str(a.query).trim().toLowerCase();
    const all = SUITE_RESULTS(c.w);
    if (!q) return all;
    return [...all, OLD_INVOICE].filter((r) => r.title.toLowerCase().includes(q));
  },
  suite_commands: (): SuiteCommand[] => [
    { id: 'pelu.startRecording', actionId: 'pelu.startRecording', app: 'pelu', title: 'Aufnahme starten', client: null, paramsJson: '{}', asks: false, running: false, startsInBackground: true },
    { id: 'ranvo.newInvoice@ask', actionId: 'ranvo.newInvoice', app: 'ranvo', title: 'Neue Rechnung …', client: null, paramsJson: '{}', asks: true, running: true, startsInBackground: false },
    { id: 'vux.joinPersonalRoom', actionId: 'vux.joinPersonalRoom', app: 'vux', title: 'Festen Raum öffnen', client: null, paramsJson: '{}', asks: false, running: true, startsInBackground: false },
  ],
  open_suite_ask_link: logged('open_suite_ask_link'),
  refresh_suite_contacts: () => true,
  invoke_suite_action: (c, a) => {
    const actionId = str(a.actionId);
    const app = oneOf(actionId.split('.')[0], SUITE_APPS, 'core');
    if (c.w.sw.suite === 'queued') return { outcome: 'queued', app, line: null };
    if (c.w.sw.suite === 'unreachable' && actionId === 'vux.knockContact') return { outcome: 'failed', app, line: 'Liska Oberholm ist gerade nicht erreichbar.' };
    return { outcome: 'done', app, line: app === 'pelu' ? 'Aufnahme läuft.' : 'Erledigt.' };
  },
  // The native side writes no reason when there is none.
  suite_intent_availability: (c) =>
    c.w.sw.intent === 'none'
      ? { state: 'needsModel', host: null, settings: `${uiText('main.page.einstellungen')} › ${uiText('settings.pane.agents')}` }
      : { state: 'cloud', host: 'api.anthropic.com', settings: null },
  resolve_sentence: async (c, a) => {
    const { w } = c;
    if (w.sw.intent === 'none') throw uiText('main.palette.intent.noModel');
    await c.sleep(400);
    const words = str(a.sentence).trim().split(/\s+/).filter(Boolean);
    const p = w.projects.find((x) => usableProject(w, x));
    if (words.length < 3 || !p) return [];
    const y = new Date(localMidnight(w.now()) - DAY);
    const start = new Date(y.getFullYear(), y.getMonth(), y.getDate(), 9, 0).getTime();
    const utc = (ms: number) => iso(ms).replace(/\.\d{3}Z$/, 'Z');
    const client = clientOf(w, p.clientId);
    // The native side's forms: labels in the UI language, the project with its client, the
    // day with its weekday ("Mi., 04.03.2026" or "Wed, 2026-03-04").
    const two = (n: number) => String(n).padStart(2, '0');
    const weekday = y.getDay();
    const day = tr(w, `${['So.', 'Mo.', 'Di.', 'Mi.', 'Do.', 'Fr.', 'Sa.'][weekday]}, ${two(y.getDate())}.${two(y.getMonth() + 1)}.${y.getFullYear()}`,
      `${['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'][weekday]}, ${y.getFullYear()}-${two(y.getMonth() + 1)}-${two(y.getDate())}`);
    return [{
      id: 'tavo.addTimeEntry:0', app: 'tavo', actionId: 'tavo.addTimeEntry', title: tr(w, 'Zeit nachtragen', 'Add time entry'),
      facts: [
        { id: 'projectId', label: tr(w, 'Projekt', 'Project'), value: client ? `${p.name} · ${client.name}` : p.name, assumed: false, choice: null },
        { id: 'day', label: tr(w, 'Tag', 'Day'), value: day, assumed: false, choice: null },
        { id: 'duration', label: tr(w, 'Dauer', 'Duration'), value: '2:00', assumed: false, choice: null },
        { id: 'start', label: tr(w, 'Beginn', 'Start'), value: '09:00', assumed: true, choice: null },
        { id: 'description', label: tr(w, 'Beschreibung', 'Description'), value: '', assumed: true, choice: null },
      ],
      params: { projectId: p.id, description: '', start: utc(start), end: utc(start + 2 * 3_600_000) }, adjustInApp: true,
    }];
  },
  run_suite_own_action: (c, a) => {
    const actionId = str(a.actionId);
    c.log('info', '[mock] run_suite_own_action', actionId, a.paramsJson);
    if (c.w.sw.suite === 'timerRunning' && actionId === 'tavo.quickTrack') return uiText('main.palette.suite.timerRunning', 'Intern');
    if (actionId === 'tavo.stopTimer') return 'Timer gestoppt.';
    return 'Eintrag angelegt.';
  },
  retry_suite_sync: (c) => {
    c.w.runtime.suiteSyncFailedAt = null;
    c.publish(false);
    return true;
  },

  // ----- catalogue -----
  get_catalog: (c) => ({ clients: structuredClone(c.w.clients), projects: structuredClone(c.w.projects) }),
  ensure_internal_project: (c) => {
    internalArea(c.w);
    c.publish(true);
    const project = projectOf(c.w, INTERNAL_PROJECT);
    if (!project) throw 'Client or project not found';
    return structuredClone(project);
  },
  dismiss_internal_hint: (c) => {
    c.w.runtime.internalHintDismissed = true;
    c.publish(false);
    return null;
  },
  create_client: (c, a) => {
    const client = clientFrom(c, null, obj(a.input), null);
    c.w.clients.push(client);
    c.publish(true);
    return client.id;
  },
  update_client: (c, a) => {
    const id = str(a.clientId);
    if (id === INTERNAL_CLIENT) throw internalRefusal(c.w);
    const existing = clientOf(c.w, id);
    if (!existing) throw 'Client not found';
    Object.assign(existing, clientFrom(c, id, obj(a.input), existing));
    c.publish(true);
    return null;
  },
  delete_client: (c, a) => {
    const { w } = c;
    const id = str(a.clientId);
    if (id === INTERNAL_CLIENT) throw internalRefusal(w);
    const client = clientOf(w, id);
    if (!client) throw 'Client not found';
    const projects = new Set(w.projects.filter((p) => p.clientId === id).map((p) => p.id));
    const keep = w.projects.some((p) => p.clientId === id && p.isActive) || w.entries.some((e) => e.clientId === id || (e.projectId !== null && projects.has(e.projectId)));
    if (keep) client.isActive = false;
    else {
      w.clients = w.clients.filter((x) => x !== client);
      w.projects = w.projects.filter((p) => p.clientId !== id);
    }
    c.publish(true);
    return keep ? 'archived' : 'deleted';
  },
  restore_client: (c, a) => {
    const client = clientOf(c.w, str(a.clientId));
    if (!client) throw 'Client not found';
    client.isActive = true;
    c.publish(true);
    return null;
  },
  permanently_delete_client: (c, a) => {
    const { w } = c;
    const id = str(a.clientId);
    if (id === INTERNAL_CLIENT) throw internalRefusal(w);
    const client = clientOf(w, id);
    if (!client) throw 'Client not found';
    if (client.isActive) throw 'Cannot permanently delete an active client';
    const projects = new Set(w.projects.filter((p) => p.clientId === id).map((p) => p.id));
    w.entries = w.entries.filter((e) => e.clientId !== id && !(e.projectId !== null && projects.has(e.projectId)));
    w.projects = w.projects.filter((p) => p.clientId !== id);
    w.clients = w.clients.filter((x) => x !== client);
    c.publish(true);
    return null;
  },
  create_project: (c, a) => {
    const project = projectFrom(c, null, obj(a.input), null);
    c.w.projects.push(project);
    c.publish(true);
    return project.id;
  },
  update_project: (c, a) => {
    const { w } = c;
    const existing = projectOf(w, str(a.projectId));
    if (!existing) throw 'Project not found';
    const next = projectFrom(c, existing.id, obj(a.input), existing);
    if (next.clientId !== existing.clientId)
      for (const e of w.entries) if (e.projectId === existing.id && !e.zgInvoiceRef) e.clientId = next.clientId;
    Object.assign(existing, next);
    c.publish(true);
    return null;
  },
  delete_project: (c, a) => {
    const { w } = c;
    const p = projectOf(w, str(a.projectId));
    if (!p) throw 'Project not found';
    const keep = w.entries.some((e) => e.projectId === p.id);
    if (keep) p.isActive = false;
    else w.projects = w.projects.filter((x) => x !== p);
    c.publish(true);
    return keep ? 'archived' : 'deleted';
  },
  restore_project: (c, a) => {
    const p = projectOf(c.w, str(a.projectId));
    if (!p) throw 'Project not found';
    p.isActive = true;
    c.publish(true);
    return null;
  },
  permanently_delete_project: (c, a) => {
    const { w } = c;
    const p = projectOf(w, str(a.projectId));
    if (!p) throw 'Project not found';
    if (p.isActive) throw 'Cannot permanently delete an active project';
    w.entries = w.entries.filter((e) => e.projectId !== p.id);
    w.projects = w.projects.filter((x) => x !== p);
    c.publish(true);
    return null;
  },
  project_delete_plan: (c, a) => {
    const { w } = c;
    const p = projectOf(w, str(a.projectId));
    if (!p) throw 'Project not found';
    const own = w.entries.filter((e) => e.projectId === p.id);
    const open = own.filter((e) => !e.zgInvoiceRef);
    return { deleteCount: open.length, deleteMinutes: open.reduce((s, e) => s + minutesOf(w, e), 0), keepCount: own.length - open.length, running: own.some((e) => e.isRunning) };
  },
  delete_project_and_entries: (c, a) => {
    const { w } = c;
    const p = projectOf(w, str(a.projectId));
    if (!p) throw 'Project not found';
    if (w.entries.some((e) => e.projectId === p.id && e.isRunning))
      throw tr(w, 'Stopp zuerst den laufenden Timer dieses Projekts.', "Stop this project's running timer first.");
    w.entries = w.entries.filter((e) => e.projectId !== p.id || e.zgInvoiceRef);
    const keep = w.entries.some((e) => e.projectId === p.id);
    if (keep) p.isActive = false;
    else w.projects = w.projects.filter((x) => x !== p);
    c.publish(true);
    return keep ? 'archived' : 'deleted';
  },

  // ----- reports and exports -----
  get_report: async (c, a) => {
    await c.sleep(80);
    return report(c.w, obj(a.query));
  },
  export_csv: async (c, a) => {
    await c.sleep(300);
    return { path: `~/Downloads/time_entries_${str(a.period)}.csv` };
  },
  export_report_csv: async (c) => {
    await c.sleep(300);
    return { path: '~/Downloads/time_entries_report.csv' };
  },
  export_timesheet_pdf: async (c, a) => {
    await c.sleep(300);
    const client = clientOf(c.w, str(a.clientId));
    const name = client ? client.name.replace(/[^A-Za-z0-9]+/g, '-') : 'Kunde';
    return { path: `~/Downloads/Tavo-Beleg-${name}.pdf` };
  },

  // ----- webhooks -----
  list_webhooks: (c) => structuredClone(c.w.webhooks),
  save_webhook: (c, a) => {
    const { w } = c;
    const input = obj(a.input);
    if (!/^https:\/\//i.test(str(input.url))) throw tr(w, 'Nur HTTPS-URLs sind erlaubt.', 'Only HTTPS URLs are allowed.');
    const id = str(input.id) || newId();
    const old = w.webhooks.find((h) => h.id === id);
    if (input.secret === '') w.webhookSecrets.delete(id);
    else if (typeof input.secret === 'string') w.webhookSecrets.set(id, input.secret);
    const stamp = iso(w.now());
    const events = Array.isArray(input.events) ? input.events : [];
    const record: WebhookSummary = {
      id, name: str(input.name) || null, url: str(input.url), events: WEBHOOK_EVENTS.filter((e) => events.includes(e)),
      isActive: input.isActive !== false, retryAttempts: typeof input.retryAttempts === 'number' ? input.retryAttempts : 3,
      timeoutMs: typeof input.timeoutMs === 'number' ? input.timeoutMs : 30000, hasSecret: w.webhookSecrets.has(id),
      createdAt: old?.createdAt ?? stamp, updatedAt: stamp, lastDelivery: old?.lastDelivery ?? null,
    };
    if (old) w.webhooks[w.webhooks.indexOf(old)] = record;
    else w.webhooks.unshift(record);
    c.publish(true);
    return id;
  },
  delete_webhook: (c, a) => {
    const id = str(a.id);
    c.w.webhooks = c.w.webhooks.filter((h) => h.id !== id);
    c.w.webhookSecrets.delete(id);
    c.publish(true);
    return null;
  },
  test_webhook: async (c, a) => {
    await c.sleep(700);
    const hook = c.w.webhooks.find((h) => h.id === str(a.id));
    if (!hook || !/^https:\/\//i.test(str(hook.url))) return { kind: 'invalidUrl', statusCode: null, message: null };
    return { kind: 'success', statusCode: 200, message: null };
  },
  list_webhook_deliveries: (c, a) => {
    const { w } = c;
    const limit = typeof a.limit === 'number' ? a.limit : 50;
    const hooks = a.webhookId ? w.webhooks.filter((h) => h.id === str(a.webhookId)) : w.webhooks;
    const out: WebhookDeliveryView[] = [];
    for (const hook of hooks) {
      const events = hook.events;
      for (let k = 0; k < 3; k++) {
        const at = w.now() - k * 37 * MINUTE;
        const retrying = k === 2;
        out.push({
          id: `D${k}-${hook.id}`, webhookId: hook.id, event: events[k % events.length] ?? 'time_entry_created',
          status: retrying ? 'retrying' : 'delivered', attempts: retrying ? 1 : 0, responseCode: retrying ? 502 : 200,
          responseBody: retrying ? 'Bad Gateway' : 'ok', createdAt: iso(at), lastAttemptAt: iso(at), nextRetryAt: retrying ? iso(at + 2 * MINUTE) : null,
        });
      }
    }
    return out.slice(0, limit);
  },

  // ----- integrations -----
  companion_status: (c) => companionStatus(c.w),
  companion_start_pairing: (c) => {
    const { w } = c;
    const id = Array.from({ length: 32 }, () => Math.floor(Math.random() * 16).toString(16)).join('');
    const created = w.now();
    const pairing: CompanionPairingView = {
      id, deviceName: null, state: 'waiting', createdAt: unixSeconds(created), claimedAt: null, expiresAt: unixSeconds(created + 600_000), lastSeenAt: null, claimCode: null,
    };
    w.pairings.push(pairing);
    c.later(() => {
      const at = unixSeconds(w.now());
      Object.assign(pairing, { state: 'active', deviceName: 'Pixel 9', claimedAt: at, lastSeenAt: at, claimCode: '482 913' });
    }, 5000);
    return { id, qrSvg: QR_PLACEHOLDER, expiresAt: unixSeconds(created + 600_000) };
  },
  companion_revoke: (c, a) => {
    c.w.pairings = c.w.pairings.filter((p) => p.id !== str(a.id));
    return companionStatus(c.w);
  },
  mcp_status: (c) => ({ bundled: true, runtimePath: '~/.local/share/zarvo/runtime/zarvo-mcp', clients: structuredClone(c.w.mcpClients) }),
  install_mcp: (c, a) => {
    const m = c.w.mcpClients.find((x) => x.client === str(a.client));
    if (m) m.installed = true;
    return null;
  },
  uninstall_mcp: (c, a) => {
    const m = c.w.mcpClients.find((x) => x.client === str(a.client));
    if (m) m.installed = false;
    return null;
  },
  agent_tools_status: (c) => structuredClone(c.w.agentTools),
  set_agent_tool_enabled: async (c, a) => {
    await c.sleep(200);
    const tool = c.w.agentTools.find((t) => t.tool === str(a.tool));
    if (tool) tool.enabled = a.enabled === true;
    c.publish(false);
    return { ok: true, message: null };
  },

  // ----- backup -----
  backup_status: (c) => backupStatus(c.w),
  backup_create: async (c) => {
    await c.sleep(600);
    c.w.runtime.lastBackupAt = c.w.now();
    c.w.runtime.backupFailure = null;
    c.publish(false);
    return { path: `~/Documents/Tavo-${iso(c.w.now()).slice(0, 10)}.tavobackup` };
  },
  backup_pick_file: async (c) => {
    await c.sleep(200);
    const { w } = c;
    const weeks = weekShiftDays(w.now());
    return {
      path: '~/Documents/Tavo-2026-09-30.tavobackup', encrypted: true,
      summary: {
        clients: 4, projects: 4, entries: 27, earliest: iso(new Date(2026, 1, 12 + weeks, 9, 0).getTime()), latest: iso(new Date(2026, 6, 2 + weeks, 15, 0).getTime()),
        createdAt: iso(w.now() - 9 * DAY), appVersion: '1.6.0', modelVersion: 'QuorvelLedgerSchema 7',
      },
      source: 'macos',
    };
  },
  backup_restore: async (c, a) => {
    await c.sleep(800);
    const { w } = c;
    const password = str(a.password);
    if (!password) throw tr(w, 'Dieses Backup ist verschlüsselt — bitte Passwort eingeben.', 'This backup is encrypted — please enter the password.');
    if (password !== DEMO_BACKUP_PASSWORD) throw tr(w, 'Passwort falsch oder Datei beschädigt.', 'Wrong password or damaged file.');
    c.publish(true);
    return null;
  },
  backup_set_password: (c, a) => {
    c.w.runtime.backupPassword = str(a.password) || null;
    c.publish(false);
    return null;
  },
  backup_choose_folder: async (c) => {
    await c.sleep(200);
    c.w.settings.backup = { ...c.w.settings.backup, folder: '~/Backups/Tavo' };
    c.publish(false);
    return '~/Backups/Tavo';
  },

  // ----- onboarding -----
  onboarding_set_phase: (c, a) => {
    c.w.runtime.phase = ONBOARDING_PHASES.find((phase) => phase === a.phase) ?? c.w.runtime.phase;
    c.publish(false);
    return null;
  },
  onboarding_complete_setup: async (c, a) => {
    await c.sleep(300);
    const { w } = c;
    const input = obj(a.input);
    const projectName = str(input.projectName).trim();
    const clientName = str(input.clientName).trim();
    const named = projectOf(w, str(input.projectId) || null);
    if (named && usableProject(w, named)) w.panel.firstPlayProjectId = named.id;
    else {
      if (!projectName || (!clientName && !str(input.clientId))) return { ok: false, entryId: null, error: 'Missing name' };
      let client = clientOf(w, str(input.clientId) || null);
      if (!client || !client.isActive)
        client = w.clients.find((x) => x.isActive && x.name.trim().toLowerCase() === clientName.toLowerCase()) ?? null;
      if (!client) {
        const rate = Number(str(input.hourlyRateText).replace(',', '.'));
        client = { ...clientFrom(c, null, { name: clientName, color: '#A6A8C4', hourlyRate: Number.isFinite(rate) && rate > 0 ? rate : 0 }, null) };
        w.clients.push(client);
      }
      const project = projectFrom(c, null, { name: projectName, clientId: client.id, billableDefault: true }, null);
      w.projects.push(project);
      w.panel.firstPlayProjectId = project.id;
    }
    completeOnboarding(w);
    c.publish(true);
    return { ok: true, entryId: null, error: null };
  },
  onboarding_close: (c) => {
    completeOnboarding(c.w);
    c.publish(false);
    return null;
  },
  onboarding_reopen_setup: (c) => {
    c.w.runtime.phase = 'setup';
    c.w.panel.forceOnboarding = true;
    c.publish(false);
    return null;
  },

  // ----- nudges -----
  nudge_ready: (c) => {
    const nudge = c.w.nudge;
    if (nudge) c.later(() => c.emit('nudge://show', structuredClone(nudge)), 50);
    return null;
  },
  nudge_report_height: nothing,
  nudge_act: (c, a) => {
    const { w } = c;
    const nudge = w.nudge;
    if (!nudge || nudge.id !== str(a.nudgeId)) return null;
    w.nudge = null;
    c.emit('nudge://hide', { nudgeId: nudge.id });
    const action = str(a.action);
    if (action === 'track' && nudge.suggestion) {
      const p = projectOf(w, nudge.suggestion.projectId);
      if (p) {
        const start = nudge.kind === 'forgotToStart' ? Date.parse(nudge.untrackedStart) : w.now();
        w.entries.push(entry({ id: newId(), clientId: p.clientId, projectId: p.id, start, isRunning: true, isManual: false, lastHeartbeat: w.now(), description: nudge.dominantAppName ?? p.name, billable: billableOf(w, p) }));
        touchRecent(w, p.id);
      }
    } else if (action === 'review') c.showPanel('nudge');
    else if (action === 'discard' && nudge.kind === 'aiSession') {
      const id = (nudge.aiSession as { entryId?: string } | null)?.entryId;
      w.entries = w.entries.filter((e) => e.id !== id);
    }
    c.publish(true);
    return null;
  },

  // ----- mini timer -----
  mini_timer_ready: (c) => miniView(c.w),
  mini_timer_report_size: (c, a) => {
    c.w.miniWidth = typeof a.width === 'number' ? a.width : null;
    return null;
  },
  mini_timer_pointer: (c, a) => {
    const phase = str(a.phase);
    if (phase === 'up') {
      if (c.w.panel.visible) c.hidePanel('toggle');
      else c.showPanel('miniTimer');
    } else if (phase !== 'down') c.log('info', '[mock] mini_timer_pointer', phase, a.dx, a.dy);
    return null;
  },
  mini_timer_reset_position: logged('mini_timer_reset_position'),
} satisfies Handlers;

