// The settings pane catalogue: groups, panes, aliases, the search index and the platform rules
// that hide panes and entries. Shared by the settings page, links into it and the palette.

export interface SettingsPane {
  id: string;
  labelKey: string;
  /** The subtitle's key, for the panes that have one. */
  subtitleKey: string | null;
}

export interface SettingsGroup {
  id: string;
  labelKey: string;
  panes: SettingsPane[];
}

const WITH_SUBTITLE = new Set(['general', 'shortcuts', 'tray', 'tracking', 'agents', 'suite', 'webhooks', 'backup', 'reset']);

function pane(id: string): SettingsPane {
  const labelKey = `settings.pane.${id}`;
  return { id, labelKey, subtitleKey: WITH_SUBTITLE.has(id) ? `${labelKey}.text` : null };
}

function group(id: string, panes: string[]): SettingsGroup {
  return { id, labelKey: `settings.group.${id}`, panes: panes.map(pane) };
}

export const SETTINGS_GROUPS: readonly SettingsGroup[] = [
  group('app', ['general', 'shortcuts', 'tray']),
  group('tracking', ['tracking', 'agents']),
  group('connections', ['suite', 'companion', 'mcp', 'webhooks']),
  group('data', ['backup', 'reset']),
  group('help', ['help', 'about']),
];

const PANES = new Map(SETTINGS_GROUPS.flatMap((g) => g.panes.map((p) => [p.id, p] as const)));

export const PANE_ALIASES: Readonly<Record<string, string>> = { agenttools: 'agents', data: 'backup' };

export const DEFAULT_PANE = 'general';

export function isPaneId(id: string | null | undefined): boolean {
  return typeof id === 'string' && PANES.has(id);
}

/** The pane a link or the start-up query names: aliases replaced, null when it is no pane. */
export function resolvePane(value: string | null | undefined): string | null {
  if (!value) return null;
  const id = Object.hasOwn(PANE_ALIASES, value) ? (PANE_ALIASES[value] as string) : value;
  return isPaneId(id) ? id : null;
}

/** The label key of a pane, or the id itself when there is none. */
export function paneLabelKey(id: string): string {
  return PANES.get(id)?.labelKey ?? id;
}

export interface SettingsSearchEntry {
  id: string;
  pane: string;
  labelKey: string;
  keywords: readonly string[];
}

const entry = (id: string, paneId: string, labelKey: string, keywords: string[]): SettingsSearchEntry => ({ id, pane: paneId, labelKey, keywords });

export const SETTINGS_SEARCH_INDEX: readonly SettingsSearchEntry[] = [
  entry('launch-at-login', 'general', 'settings.general.startup.launchAtLogin', ['Autostart', 'Start', 'Anmelden', 'Login']),
  entry('appearance', 'general', 'settings.general.appearance.label', ['Darstellung', 'Hell', 'Dunkel', 'Light', 'Dark', 'Theme', 'Modus']),
  entry('language', 'general', 'settings.general.language.label', ['Sprache', 'Language', 'Deutsch', 'English']),
  entry('auto-updates', 'about', 'settings.general.updates.auto', ['Update', 'Version', 'Aktualisierung']),
  entry('check-updates', 'about', 'settings.general.updates.checkNow', ['Update', 'Version', 'Aktualisierung', 'Prüfen']),
  entry('toggle-shortcut', 'shortcuts', 'settings.general.shortcut.toggle', ['Kürzel', 'Shortcut', 'Hotkey', 'Tastatur']),
  entry('window-shortcuts', 'shortcuts', 'settings.shortcuts.window', ['Strg', 'Ctrl', 'Tastatur', 'Keyboard']),
  entry('panel-mode', 'tray', 'settings.general.panel.mode', ['Popover', 'Fenster', 'Window', 'Tray', 'Panel']),
  entry('tray-label', 'tray', 'settings.general.panel.trayLabel', ['Symbol', 'Icon', 'Text', 'Tray']),
  entry('mini-timer', 'tray', 'settings.general.panel.miniTimer', ['Mini', 'Leiste', 'Bar', 'Overlay']),
  entry('mini-timer-capture', 'tray', 'settings.general.panel.miniTimer.hideFromCapture', ['Bildschirmaufnahme', 'Screen recording', 'Teilen']),
  entry('reminder', 'tracking', 'settings.general.reminder.toggle', ['Erinnerung', 'Reminder', 'Timer']),
  entry('idle', 'tracking', 'settings.general.idle.toggle', ['Inaktivität', 'Idle', 'Pause', 'Abwesend']),
  entry('nudge', 'tracking', 'settings.general.nudge.toggle', ['Erinnerung', 'Nudge', 'ohne Timer', 'Hinweis']),
  entry('currency', 'tracking', 'settings.billing.currency.heading', ['Währung', 'Currency', 'EUR', 'Euro']),
  entry('rounding', 'tracking', 'settings.billing.rounding.heading', ['Rundung', 'Rounding', 'Abrechnung']),
  entry('nudge-work-hours', 'tracking', 'settings.general.nudge.workHours.toggle', ['Arbeitszeit', 'Work hours']),
  entry('nudge-end-of-day', 'tracking', 'settings.general.nudge.endOfDay.toggle', ['Feierabend', 'End of day']),
  entry('nudge-learn-apps', 'tracking', 'settings.general.nudge.learnApps.toggle', ['App', 'Lernen', 'Learn']),
  entry('agent-tools', 'agents', 'settings.agents.tools', ['Claude Code', 'Codex', 'Cursor', 'KI', 'AI', 'Agent']),
  entry('agent-behaviour', 'agents', 'settings.agents.behaviour', ['Pause', 'Sitzung', 'Session', 'Beschreibung']),
  entry('suite-status', 'suite', 'settings.suite.status', ['pelu', 'ranvo', 'zarvo', 'Meetings', 'Rechnung']),
  entry('companion-pair', 'companion', 'settings.companion.pair', ['Handy', 'Smartphone', 'iPhone', 'Android', 'App', 'Zarvo Remote', 'QR', 'Koppeln', 'Phone', 'Pair']),
  entry('mcp-server', 'mcp', 'settings.pane.mcp', ['MCP', 'Claude Desktop', 'Cursor', 'KI-Client', 'AI client']),
  entry('webhooks', 'webhooks', 'settings.pane.webhooks', ['Webhook', 'n8n', 'Zapier', 'Automatisierung']),
  entry('backup-now', 'backup', 'backup.manual.create', ['Backup', 'Sichern', 'Sicherung', 'Wiederherstellen', 'Restore']),
  entry('backup-auto', 'backup', 'backup.auto.toggle', ['Automatisch', 'Ordner', 'Intervall', 'Folder']),
  entry('backup-folder', 'backup', 'backup.auto.chooseFolder', ['Ordner', 'Folder', 'Speicherort']),
  entry('backup-password', 'backup', 'backup.encryption.heading', ['Passwort', 'Password', 'Verschlüsselung', 'Encryption']),
  entry('reset-entries', 'reset', 'settings.general.data.resetButton', ['Löschen', 'Delete', 'Zurücksetzen', 'Reset']),
  entry('help-logs', 'help', 'settings.help.logs', ['Protokoll', 'Log', 'Fehler', 'Problem', 'Diagnose']),
  entry('about-version', 'about', 'settings.about.version', ['Version', 'Über', 'About', 'Datenschutz', 'Privacy']),
];

/** What the snapshot's shell state tells about the platform. */
export interface PlatformFacts {
  os: string;
  miniTimerAvailability: string;
  canHideFromCapture: boolean;
  updateChannel: string;
}

interface ShellLike {
  os?: string | null;
  miniTimer?: { availability?: string | null; canHideFromCapture?: boolean | null } | null;
  updateChannel?: string | null;
}

export function platformFacts(shell: ShellLike | null | undefined): PlatformFacts {
  return {
    os: shell?.os ?? '',
    miniTimerAvailability: shell?.miniTimer?.availability ?? 'noDisplay',
    canHideFromCapture: shell?.miniTimer?.canHideFromCapture ?? false,
    updateChannel: shell?.updateChannel ?? '',
  };
}

const isMac = (f: PlatformFacts) => f.os === 'macos';

export function paneShown(id: string, facts: PlatformFacts): boolean {
  return !(id === 'tray' && isMac(facts));
}

export function miniTimerOffered(facts: PlatformFacts): boolean {
  return !isMac(facts) && facts.miniTimerAvailability !== 'noDisplay' && facts.miniTimerAvailability !== 'unsupportedDesktop';
}

export function searchEntryVisible(id: string, facts: PlatformFacts): boolean {
  switch (id) {
    case 'panel-mode':
      return !isMac(facts);
    case 'tray-label':
      return facts.os === 'linux' || (!isMac(facts) && facts.miniTimerAvailability === 'available');
    case 'mini-timer':
      return miniTimerOffered(facts);
    case 'mini-timer-capture':
      return miniTimerOffered(facts) && facts.miniTimerAvailability === 'available' && facts.canHideFromCapture;
    case 'auto-updates':
    case 'check-updates':
      return isMac(facts) || facts.updateChannel !== 'none';
    default:
      return true;
  }
}

/** Each group with its shown panes; groups without a shown pane are left out. */
export function visibleGroups(facts: PlatformFacts): SettingsGroup[] {
  return SETTINGS_GROUPS.map((g) => ({ ...g, panes: g.panes.filter((p) => paneShown(p.id, facts)) })).filter((g) => g.panes.length > 0);
}

/** The search entries whose pane is shown and which are visible themselves. */
export function visibleSearchEntries(facts: PlatformFacts): SettingsSearchEntry[] {
  return SETTINGS_SEARCH_INDEX.filter((e) => paneShown(e.pane, facts) && searchEntryVisible(e.id, facts));
}
