// The demo module's in-memory world: records, settings, runtime and panel state, and the
// publication counters. Nothing is persisted; every page load builds a fresh world.
import { SEED_CLIENTS } from './client-record';
import type {
  AgentToolStatus, AppSettings, AISessionSummary, CompanionPairingView, EntryHighlight, McpClientStatus, NudgeRequest, OnboardingState,
  PanelData, SavedFilter, SuiteStatus, WebhookSummary,
} from '../bridge/types';
import { DEFAULT_SETTINGS } from '../bridge/wire.gen';
import type { Switches } from './switches';

export const MINUTE = 60_000;
export const DAY = 86_400_000;

export type DemoClient = {
  id: string;
  name: string;
  color: string | null;
  currencyCode: string | null;
  hourlyRate: number;
  roundingIncrementMinutes: number | null;
  roundingMode: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
  zgOrgId: string | null;
};

export type DemoProject = {
  id: string;
  clientId: string;
  name: string;
  projectDescription: string | null;
  hourlyRate: number;
  billableDefault: boolean;
  roundingIncrementMinutes: number | null;
  roundingMode: string | null;
  budgetType: string | null;
  budgetAmount: number | null;
  budgetPeriod: string | null;
  isActive: boolean;
  createdAt: string;
  updatedAt: string;
  zgEngagementId: string | null;
};

/** A time entry; times are epoch milliseconds. */
export interface DemoEntry {
  id: string;
  clientId: string | null;
  projectId: string | null;
  description: string | null;
  notes: string | null;
  start: number;
  end: number | null;
  durationMinutes: number;
  isRunning: boolean;
  isManual: boolean;
  billable: boolean;
  zgInvoiceRef: string | null;
  frozenEarnings: number | null;
  lastHeartbeat: number | null;
}

export interface Nudge {
  id: string;
  kind: NudgeRequest['kind'];
  untrackedStart: string;
  shownAt: string;
  suggestion: { clientId: string; projectId: string; projectName: string } | null;
  dominantAppName: string | null;
  review: { untrackedMinutes: number; blockCount: number } | null;
  aiSession: AISessionSummary | null;
  dismissAfterSeconds: number;
  surface: NudgeRequest['surface'];
}

export interface World {
  sw: Switches;
  now: () => number;
  clients: DemoClient[];
  projects: DemoProject[];
  entries: DemoEntry[];
  savedFilters: SavedFilter[];
  ignored: Set<string>;
  dismissed: Map<string, Set<string>>;
  webhooks: WebhookSummary[];
  webhookSecrets: Map<string, string>;
  mcpClients: McpClientStatus[];
  agentTools: AgentToolStatus[];
  pairings: CompanionPairingView[];
  settings: AppSettings;
  runtime: {
    onboardingCompleted: boolean;
    phase: OnboardingState['phase'];
    recentProjectIds: string[];
    internalHintDismissed: boolean;
    lastBackupAt: number | null;
    backupFailure: { at: string; message: string } | null;
    backupPassword: string | null;
    suiteSyncFailedAt: number | null;
    agentHooksBroken: SuiteStatus['agentHooksBroken'];
  };
  panel: {
    period: PanelData['period'];
    customStart: string | null;
    customEnd: string | null;
    visible: boolean;
    mode: PanelData['mode'];
    forceOnboarding: boolean;
    highlight: EntryHighlight | null;
    firstPlayProjectId: string | null;
    openId: number;
  };
  nudge: Nudge | null;
  lastError: string | null;
  update: { available: string | null; downloaded: string | null };
  miniWidth: number | null;
  revision: number;
  dataRevision: number;
}

export const INTERNAL_CLIENT = 'TAVO-INTERNAL';
export const INTERNAL_PROJECT = 'TAVO-INTERNAL-GENERAL';

export function tr(w: World, de: string, en: string): string {
  return w.sw.de ? de : en;
}

export function newId(): string {
  const c = globalThis.crypto as Crypto | undefined;
  if (c && typeof c.randomUUID === 'function') return c.randomUUID().toUpperCase();
  return `MOCK-${Math.random().toString(16).slice(2)}${Date.now().toString(16)}`.toUpperCase();
}

export function iso(ms: number): string {
  return new Date(ms).toISOString();
}

// The companion's pairing times are whole Unix seconds.
export function unixSeconds(ms: number): number {
  return Math.floor(ms / 1000);
}

export function localMidnight(ms: number): number {
  const d = new Date(ms);
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

// Demo dates are written in June/July 2026 and moved by whole weeks to the current ones.
export function weekShiftDays(now: number): number {
  const base = new Date(2026, 6, 3).getTime();
  const d = Math.round((localMidnight(now) - base) / DAY);
  return 7 * Math.floor(d / 7);
}

function shifted(shift: number, month: number, day: number, hour: number, minute: number): number {
  return new Date(2026, month - 1, day + shift, hour, minute).getTime();
}

const PROJECTS: readonly { de: string; en: string; descDe: string; descEn: string; budget: [string, number, string] | null }[] = [
  { de: 'Website-Relaunch', en: 'Website Relaunch', descDe: 'Design-System & Komponenten', descEn: 'Design system & components', budget: ['money', 2000, 'total'] },
  { de: 'Mobile App', en: 'Mobile App', descDe: 'iOS-App für den Außendienst', descEn: 'iOS app for field service', budget: null },
  { de: 'Wartung & Support', en: 'Maintenance & Support', descDe: 'Monatliche Betreuung', descEn: 'Monthly retainer', budget: ['hours', 20, 'monthly'] },
  { de: 'AI-Prototyp', en: 'AI Prototype', descDe: 'On-Device-Embeddings', descEn: 'On-device embeddings', budget: ['hours', 8, 'total'] },
];

// client, month, day, from, to, English, German, flag
type Row = [number, number, number, string, string, string, string, ('nb' | string)?];
const ENTRIES: readonly Row[] = [
  [1, 6, 24, '09:00', '11:30', 'Built component library', 'Komponentenbibliothek gebaut'],
  [1, 6, 26, '13:00', '16:00', 'Implemented design review', 'Design-Review umgesetzt'],
  [1, 7, 1, '10:00', '12:15', 'Checked accessibility (WCAG)', 'Barrierefreiheit geprüft (WCAG)'],
  [2, 6, 23, '09:30', '12:30', 'Implemented authentication', 'Authentifizierung implementiert'],
  [2, 6, 25, '14:00', '17:30', 'Wired up push notifications', 'Push-Benachrichtigungen angebunden'],
  [2, 7, 1, '09:00', '11:00', 'Code review & refactoring', 'Code-Review & Refactoring'],
  [3, 6, 25, '09:00', '10:30', 'Hotfix deployment', 'Hotfix ausgerollt'],
  [3, 7, 2, '15:00', '16:00', 'Checked monitoring & backups', 'Monitoring & Backups geprüft'],
  [4, 6, 23, '13:30', '17:30', 'Prototype setup + embeddings', 'Prototyp-Setup + Embeddings'],
  [4, 7, 2, '09:30', '12:00', 'Model fine-tuning', 'Modell-Feintuning'],
  [1, 6, 30, '10:00', '12:00', 'Pairing: navigation redesign', 'Pairing: Navigation neu gestaltet'],
  [2, 6, 30, '10:00', '11:30', 'Parallel session: API alignment', 'Parallele Session: API-Abstimmung'],
  [3, 6, 30, '10:30', '12:00', 'On-call: incident support', 'Rufbereitschaft: Incident-Support'],
  [1, 2, 12, '09:00', '13:00', 'Kickoff & concept', 'Kickoff & Konzept', 'urn:zg:invoice:demo-2026-001'],
  [2, 2, 18, '10:00', '16:00', 'Discovery workshop', 'Discovery-Workshop', 'urn:zg:invoice:demo-2026-002'],
  [4, 3, 3, '14:00', '17:00', 'Feasibility study', 'Machbarkeitsstudie'],
  [3, 5, 20, '09:00', '12:00', 'Quarterly maintenance', 'Quartalswartung'],
  [1, 6, 8, '09:30', '12:30', 'Grid system & tokens', 'Rastersystem & Tokens'],
  [2, 6, 10, '14:00', '17:30', 'Offline sync concept', 'Offline-Sync-Konzept'],
  [4, 6, 11, '20:00', '22:30', 'Evening session: benchmarks', 'Abendsession: Benchmarks'],
  [3, 6, 15, '10:00', '11:00', 'Dependency updates', 'Abhängigkeiten aktualisiert'],
  [1, 6, 17, '21:00', '23:00', 'Night shift: deploy', 'Nachtschicht: Deployment'],
  [2, 6, 18, '09:00', '12:00', 'Built map view', 'Kartenansicht gebaut'],
  [1, 6, 24, '16:00', '17:00', 'Internal docs & cleanup', 'Interne Doku & Aufräumen', 'nb'],
  [1, 7, 1, '14:00', '14:45', 'Internal project planning', 'Interne Projektplanung', 'nb'],
];

export const clientId = (n: number) => `C${n}-DEMO-0000-0000-000000000000`;
export const projectId = (n: number) => `P${n}1-DEMO-0000-0000-000000000000`;

export function entry(partial: Partial<DemoEntry> & { id: string; start: number }): DemoEntry {
  return {
    clientId: null, projectId: null, description: null, notes: null, end: null, durationMinutes: 0,
    isRunning: false, isManual: true, billable: true, zgInvoiceRef: null, frozenEarnings: null, lastHeartbeat: null,
    ...partial,
  };
}

function finished(e: Omit<Partial<DemoEntry>, 'end'> & { id: string; start: number; end: number }): DemoEntry {
  return entry({ ...e, durationMinutes: Math.max(0, Math.floor((e.end - e.start) / MINUTE)) });
}

export function internalArea(w: World): void {
  const created = iso(new Date(2026, 5, 1, 9, 0).getTime());
  if (!w.clients.some((c) => c.id === INTERNAL_CLIENT)) {
    w.clients.push({
      id: INTERNAL_CLIENT, name: tr(w, 'Intern', 'Internal'), color: '#7F82A6', currencyCode: null, hourlyRate: 0,
      roundingIncrementMinutes: null, roundingMode: null, isActive: true, createdAt: created, updatedAt: created, zgOrgId: null,
    });
  }
  const project = w.projects.find((p) => p.id === INTERNAL_PROJECT);
  if (project) project.isActive = true;
  else
    w.projects.push({
      id: INTERNAL_PROJECT, clientId: INTERNAL_CLIENT, name: tr(w, 'Allgemein', 'General'), projectDescription: null,
      hourlyRate: 0, billableDefault: false, roundingIncrementMinutes: null, roundingMode: null, budgetType: null,
      budgetAmount: null, budgetPeriod: null, isActive: true, createdAt: created, updatedAt: created, zgEngagementId: null,
    });
}

function hm(text: string): [number, number] {
  const [h, m] = text.split(':').map(Number);
  return [h ?? 0, m ?? 0];
}

export function buildWorld(sw: Switches, now: () => number): World {
  const t = now();
  const shift = weekShiftDays(t);
  const created = iso(new Date(2026, 5, 1, 9, 0).getTime());
  const w: World = {
    sw, now, clients: [], projects: [], entries: [], savedFilters: [], ignored: new Set(), dismissed: new Map(),
    webhooks: [], webhookSecrets: new Map(),
    mcpClients: [
      { client: 'claudeDesktop', displayName: 'Claude Desktop', installed: true, available: true, configPath: '~/.config/Claude/claude_desktop_config.json' },
      { client: 'claudeCode', displayName: 'Claude Code', installed: false, available: true, configPath: '~/.claude.json' },
      { client: 'cursor', displayName: 'Cursor', installed: false, available: false, configPath: '~/.cursor/mcp.json' },
      { client: 'codex', displayName: 'Codex', installed: false, available: true, configPath: '~/.codex/config.toml' },
      { client: 'vscode', displayName: 'VS Code', installed: false, available: true, configPath: '~/.config/Code/User/mcp.json' },
      { client: 'windsurf', displayName: 'Windsurf', installed: false, available: false, configPath: '~/.codeium/windsurf/mcp_config.json' },
    ],
    agentTools: [
      { tool: 'claude', displayName: 'Claude Code', detected: true, enabled: true, idleMinutes: 15, configPath: '~/.claude/settings.json', error: null },
      { tool: 'codex', displayName: 'Codex', detected: true, enabled: false, idleMinutes: 15, configPath: '~/.codex/config.toml', error: null },
      { tool: 'antigravity', displayName: 'Antigravity', detected: false, enabled: false, idleMinutes: 15, configPath: null, error: null },
    ],
    pairings: [
      {
        id: 'a1'.repeat(16), deviceName: 'iPhone von Tilo', state: 'active', createdAt: unixSeconds(t - 777_600_000),
        claimedAt: unixSeconds(t - 777_600_000), expiresAt: unixSeconds(t - 777_600_000 + 600_000), lastSeenAt: unixSeconds(t - 3_600_000), claimCode: null,
      },
    ],
    settings: {
      ...structuredClone(DEFAULT_SETTINGS),
      language: sw.lang, appearance: sw.theme, trayLabel: sw.trayLabel,
      toggleShortcut: sw.windowsPlatform ? 'Ctrl+Alt+T' : 'Ctrl+Super+T', activityCaptureEnabled: true,
      backup: { ...DEFAULT_SETTINGS.backup, autoEnabled: sw.errors, folder: sw.errors ? '/Volumes/Sicherung/Tavo' : null },
      miniTimer: { ...DEFAULT_SETTINGS.miniTimer, enabled: sw.mini },
    },
    runtime: {
      onboardingCompleted: !sw.onboarding, phase: 'quickTrack', recentProjectIds: [], internalHintDismissed: false,
      lastBackupAt: t - 3 * DAY,
      backupFailure: sw.errors ? { at: iso(t - 7_200_000), message: 'Vorgang fehlgeschlagen: Kein Speicherplatz mehr verfügbar' } : null,
      backupPassword: null, suiteSyncFailedAt: sw.errors ? t - 7_200_000 : null, agentHooksBroken: sw.errors ? ['claude'] : [],
    },
    panel: { period: 'thisMonth', customStart: null, customEnd: null, visible: true, mode: sw.mode, forceOnboarding: false, highlight: null, firstPlayProjectId: null, openId: 1 },
    nudge: null, lastError: null, update: { available: null, downloaded: null }, miniWidth: null, revision: 0, dataRevision: 0,
  };

  if (!sw.empty) {
    SEED_CLIENTS.forEach((input, i) => {
      const n = i + 1;
      const p = PROJECTS[i]!;
      w.clients.push({ id: clientId(n), name: input.name, color: input.color, currencyCode: 'EUR', hourlyRate: input.hourlyRate, roundingIncrementMinutes: null, roundingMode: null, isActive: true, createdAt: created, updatedAt: created, zgOrgId: null });
      w.projects.push({
        id: projectId(n), clientId: clientId(n), name: tr(w, p.de, p.en), projectDescription: tr(w, p.descDe, p.descEn),
        hourlyRate: input.hourlyRate, billableDefault: true, roundingIncrementMinutes: null, roundingMode: null,
        budgetType: p.budget?.[0] ?? null, budgetAmount: p.budget?.[1] ?? null, budgetPeriod: p.budget?.[2] ?? null,
        isActive: true, createdAt: created, updatedAt: created, zgEngagementId: null,
      });
    });
    const archived = iso(new Date(2026, 4, 2, 10, 0).getTime());
    w.clients.push({ id: 'C9-DEMO-ARCHIVED-0000-000000000000', name: 'Altkunde KG', color: '#8E8E93', currencyCode: 'EUR', hourlyRate: 80, roundingIncrementMinutes: null, roundingMode: null, isActive: false, createdAt: created, updatedAt: archived, zgOrgId: null });

    ENTRIES.forEach(([c, month, day, from, to, en, de, flag], i) => {
      const [fh, fm] = hm(from);
      const [th, tm] = hm(to);
      const invoice = flag && flag !== 'nb' ? flag : null;
      w.entries.push(finished({
        id: `E${String(i + 1).padStart(2, '0')}-DEMO-0000-0000-000000000000`, clientId: clientId(c), projectId: projectId(c),
        description: tr(w, de, en), start: shifted(shift, month, day, fh, fm), end: shifted(shift, month, day, th, tm),
        billable: flag !== 'nb', zgInvoiceRef: invoice,
      }));
    });
    const midnight = localMidnight(t);
    const meeting = Math.max(midnight + 8 * 60 * MINUTE, t - 240 * MINUTE);
    if (meeting + 45 * MINUTE < t)
      w.entries.push(finished({ id: 'pelu-7f9c2b44-0a11-4c3a-9e21-100000000001', description: 'Weekly Product Sync', start: meeting, end: meeting + 32 * MINUTE, billable: false }));
    const base = Math.max(midnight + 7 * 60 * MINUTE, t - 360 * MINUTE);
    const timerEntries: [number, number, number, string, string][] = [
      [1, 0, 45, 'Weekly Sync', 'Weekly sync'],
      [2, 50, 110, 'Refactor Sync-Queue', 'Refactor sync queue'],
    ];
    for (const [c, a, b, de, en] of timerEntries) {
      const end = base + b * MINUTE;
      if (end < t - 70 * MINUTE)
        w.entries.push(finished({ id: newId(), clientId: clientId(c), projectId: projectId(c), description: tr(w, de, en), start: base + a * MINUTE, end, isManual: false }));
    }
    const running: [number, number, string, string][] = [
      [1, 68, 'Feinschliff Startseite', 'Homepage polish'],
      [2, 37, 'Live-Debugging Sync-Fehler', 'Live debugging sync errors'],
      [3, 12, 'Rufbereitschaft: Incident #4821', 'On-call: Incident #4821'],
    ];
    for (const [c, ago, de, en] of running.slice(0, sw.timers))
      w.entries.push(entry({ id: newId(), clientId: clientId(c), projectId: projectId(c), description: tr(w, de, en), start: t - ago * MINUTE, isRunning: true, isManual: false, lastHeartbeat: t }));

    w.savedFilters.push({ id: 'SF-DEMO', name: tr(w, 'Offen · gesamt', 'Open · all time'), chip: 'open', query: '', clientId: null, period: 'allTime' });
    const hookTime = iso(new Date(2026, 5, 2, 10, 0).getTime());
    w.webhooks.push({
      id: 'W1-DEMO', name: 'Buchhaltung (n8n)', url: 'https://hooks.example.com/tavo/entries',
      events: ['time_entry_created', 'time_entry_updated', 'time_entry_deleted'], isActive: true, retryAttempts: 3, timeoutMs: 30000,
      hasSecret: true, createdAt: hookTime, updatedAt: hookTime, lastDelivery: { status: 'delivered', responseCode: 200, at: iso(t - 120 * MINUTE) },
    });
    w.webhookSecrets.set('W1-DEMO', 'demo-secret');
  }
  if (!sw.empty) {
    internalArea(w);
    const y = localMidnight(t) - DAY;
    const start = new Date(y);
    start.setHours(10, 15);
    const end = new Date(y);
    end.setHours(11, 3);
    w.entries.push(finished({ id: newId(), clientId: INTERNAL_CLIENT, projectId: INTERNAL_PROJECT, description: tr(w, 'Angebot Phase 2', 'Proposal phase 2'), start: start.getTime(), end: end.getTime(), billable: false }));
  }
  for (let i = 1; i <= sw.bulkClients; i++) {
    const id = `CB${i}-DEMO`;
    w.clients.push({ id, name: `${tr(w, 'Kunde', 'Client')} ${String(i).padStart(3, '0')}`, color: '#9AA6B2', currencyCode: 'EUR', hourlyRate: 60 + (i % 7) * 10, roundingIncrementMinutes: null, roundingMode: null, isActive: true, createdAt: created, updatedAt: created, zgOrgId: null });
    w.projects.push({ id: `PB${i}-DEMO`, clientId: id, name: `${tr(w, 'Projekt', 'Project')} ${i}`, projectDescription: null, hourlyRate: 0, billableDefault: true, roundingIncrementMinutes: null, roundingMode: null, budgetType: null, budgetAmount: null, budgetPeriod: null, isActive: true, createdAt: created, updatedAt: created, zgEngagementId: null });
  }
  // Long lists: entries of the seeded projects, eight an hour on working hours of past days.
  for (let i = 0; i < sw.bulk && w.projects.length > 0; i++) {
    const day = localMidnight(t) - (1 + Math.floor(i / 80)) * DAY;
    const start = day + (8 * 60 + (i % 80) * 7.5) * MINUTE;
    const p = w.projects[i % w.projects.length]!;
    w.entries.push(finished({ id: `BULK-${i}`, clientId: p.clientId, projectId: p.id, description: `${tr(w, 'Aufgabe', 'Task')} ${i + 1}`, start, end: start + 25 * MINUTE, billable: i % 3 !== 0 }));
  }
  const recent: string[] = [];
  for (const e of [...w.entries].sort((a, b) => b.start - a.start)) {
    if (e.projectId && !recent.includes(e.projectId)) recent.push(e.projectId);
    if (recent.length === 5) break;
  }
  w.runtime.recentProjectIds = recent;
  return w;
}

export function touchRecent(w: World, projectId: string): void {
  w.runtime.recentProjectIds = [projectId, ...w.runtime.recentProjectIds.filter((id) => id !== projectId)].slice(0, 5);
}
