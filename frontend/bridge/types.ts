// The native side's records as the pages read them (JSON names as sent).

export type Iso = string;

export interface RunningPart {
  entryId: string;
  startedAt: Iso;
  billable: boolean;
  hourlyRate: number;
  rounding: { incrementMinutes: number; mode: string | null };
}

export interface LiveTotal {
  baseMinutes: number;
  baseEarnings: number;
  currencyCode: string | null;
  running: RunningPart[];
}

export interface RunningTimer {
  entryId: string;
  startedAt: Iso;
  description: string | null;
  projectId: string | null;
  projectName: string | null;
  clientId: string | null;
  clientName: string | null;
  clientColor: string | null;
  billable: boolean;
  isAgentSession: boolean;
  lastHeartbeat: Iso | null;
}

export interface TimelineBlock {
  entryId: string;
  start: Iso;
  end: Iso;
  lane: number;
  unassigned: boolean;
  running: boolean;
  color: string | null;
  description: string | null;
  notes?: string | null;
  clientName: string | null;
  projectName: string | null;
  projectId?: string | null;
}

export interface TimeSpan {
  start: Iso;
  end: Iso;
}

export interface ActivitySegment extends TimeSpan {
  topApps: string[];
  topTitles: string[];
}

export interface DayTimeline {
  dayOffset: number;
  dayStart: Iso;
  dayEnd: Iso;
  isToday: boolean;
  window: TimeSpan;
  hourTicks: Iso[];
  blocks: TimelineBlock[];
  laneCount: number;
  gaps: TimeSpan[];
  segments: ActivitySegment[];
  trackedSeconds: number;
  unassignedCount: number;
  captureEnabled: boolean;
}

export interface PanelProject {
  id: string;
  clientId: string;
  name: string;
  totals: LiveTotal;
  runningEntryIds: string[];
}

export interface PanelClient {
  id: string;
  name: string;
  color: string | null;
  currencyCode: string | null;
  totals: LiveTotal;
  projects: PanelProject[];
  hasRunningTimer: boolean;
}

export interface Suggestion {
  projectId: string;
  projectName: string;
  clientId: string | null;
  clientName: string | null;
  clientColor: string | null;
  reason?: {
    kind: 'recent' | 'app' | string;
    appName: string | null;
    appKey: string | null;
    iconDataUrl: string | null;
    untrackedMinutes: number | null;
  };
}

export interface UnassignedEntry {
  id: string;
  description: string | null;
  startTime: Iso;
  endTime: Iso | null;
  durationMinutes: number;
  origin: string;
  peluMeetingUuid: string | null;
  clientId: string | null;
}

export interface HotkeyState {
  accelerator: string;
  defaultAccelerator: string;
  status: string;
  message: string | null;
  trigger: string | null;
  configurable: boolean;
}

export interface ShellState {
  os: string;
  session: string;
  panelMode: string;
  trayAvailable: boolean;
  showTrayHint: boolean;
  hotkey: HotkeyState;
  appLearningAvailable: boolean;
  nudgeSurface: string;
  autostartActive: boolean;
  toggleCommand: string | null;
  dataDir: string;
  logDir: string;
  locale: string | null;
  firstWeekday: number;
  hourCycle: string;
  composited: boolean | null;
  miniTimer: { availability: string; backend: string; canHideFromCapture: boolean; visible: boolean };
  updateChannel: string;
  canCheckForUpdates: boolean;
  updateAvailable: string | null;
}

export interface BackupStatus {
  lastBackupAt: Iso | null;
  encrypted: boolean;
  folderReachable: boolean;
  busy: boolean;
  lastFailure: { at: Iso; message: string } | null;
}

export interface SuiteStatus {
  peluInstalled: boolean;
  ranvoInstalled: boolean;
  ranvoSyncFailedAt: Iso | null;
  agentHooksBroken: string[];
}

export interface AppSettings {
  language: string | null;
  appearance: string;
  backup: { folder: string | null; autoEnabled: boolean; intervalDays: number; rotationCount: number };
  billing: { defaultCurrencyCode: string | null; [key: string]: unknown };
  [key: string]: unknown;
}

export interface AppSnapshot {
  revision: number;
  dataRevision: number;
  now: Iso;
  appVersion: string;
  appBuild: string;
  settings: AppSettings;
  currencyCode: string;
  timers: RunningTimer[];
  today: LiveTotal;
  panel: {
    period: string;
    range: { start: Iso; end: Iso };
    totals: LiveTotal;
    clients: PanelClient[];
    [key: string]: unknown;
  };
  timeline: DayTimeline;
  suggestion: Suggestion | null;
  chips: Suggestion[];
  untracked: { workingSince: Iso; backdatedStart: Iso; minutes: number } | null;
  unassigned: UnassignedEntry[];
  onboarding: { completed: boolean; phase: string };
  nudge: unknown;
  recovery: unknown;
  idleRecovery: unknown;
  lastError: string | null;
  status: unknown;
  shell: ShellState;
  backup: BackupStatus;
  recentProjectIds: string[];
  internalHintDismissed: boolean;
  suite: SuiteStatus;
}

export interface EntryView {
  id: string;
  description: string | null;
  notes: string | null;
  clientId: string | null;
  clientName: string | null;
  clientColor: string | null;
  projectId: string | null;
  projectName: string | null;
  startTime: Iso | null;
  endTime: Iso | null;
  durationMinutes: number;
  isRunning: boolean;
  isManual: boolean;
  billable: boolean;
  origin: string;
  peluMeetingUuid: string | null;
  invoiceRef: string | null;
  invoiceTitle: string | null;
  isInvoiced: boolean;
  draftInvoiceRef: string | null;
  earnings: number;
  currencyCode: string | null;
  isIgnored: boolean;
}

export interface Client {
  id: string;
  name: string;
  color: string | null;
  currencyCode: string | null;
  hourlyRate: number;
  isActive: boolean;
  [key: string]: unknown;
}

export interface Project {
  id: string;
  clientId: string;
  name: string;
  hourlyRate: number;
  billableDefault: boolean;
  isActive: boolean;
  [key: string]: unknown;
}

export interface Catalog {
  clients: Client[];
  projects: Project[];
}

export interface StartTimerRequest {
  projectId: string;
  description: string | null;
  mode: 'replace' | 'parallel';
  backdateToUntracked: boolean;
  source: string;
}

export interface ManualEntryInput {
  clientId: string;
  projectId: string;
  description: string;
  notes: string | null;
  startTime: Iso;
  endTime: Iso;
  billable: boolean;
}

export interface EntryUpdate {
  clientId: string | null;
  projectId: string | null;
  description: string;
  notes: string | null;
  startTime: Iso;
  endTime: Iso;
  billable: boolean;
  unlockInvoiced: boolean;
}

export interface RunningEntryUpdate {
  description: string;
  projectId: string | null;
  startTime: Iso;
}

export interface BackfillProposal {
  start: Iso;
  end: Iso;
  description: string;
  suggestedClientId: string | null;
  suggestedProjectId: string | null;
}

export interface PanelShown {
  openId: number;
  reason: string;
  mode: string;
  foreground: { platformKey: string; displayName: string; at: Iso } | null;
}

export interface PanelHidden {
  openId: number;
  reason: string;
}

export interface MainNavigate {
  page: string;
  pane?: string | null;
  section?: string | null;
}
