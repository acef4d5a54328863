// The panel main view's rules over the snapshot and the catalogue.
import type { AppSnapshot, Catalog, PanelClient, Suggestion } from '../../../bridge/types';
import { daysInMonth, toIso, type Period } from '../../../kit/i18n/dates';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { activeProjects } from '../../entry/picker/projectOptions';
import { isInternal } from '../../entry/timeRules';

export interface SuggestionRow {
  projectId: string;
  projectName: string;
  clientName: string | null;
  clientColor: string | null;
  reason: string;
  source: Suggestion;
  fromChip: boolean;
}

export interface ViewFlags {
  hasActivity: boolean;
  showClients: boolean;
  canStart: boolean;
  onlyProject: string | null;
}

/** Whether the panel's clients could not be read: the native side sends the error's text. */
export function clientsFailed(snapshot: AppSnapshot | null): boolean {
  return typeof snapshot?.panel?.clientsError === 'string';
}

export function viewFlags(snapshot: AppSnapshot | null, catalog: Catalog | null): ViewFlags {
  const clients = snapshot?.panel?.clients ?? [];
  const recent = snapshot?.recentProjectIds ?? [];
  const hasActivity = (snapshot?.timers?.length ?? 0) > 0 || recent.length > 0 || (snapshot?.timeline?.blocks?.length ?? 0) > 0;
  const bookableOwn = [...activeProjects(catalog).values()].filter(({ project }) => !isInternal(project.clientId));
  const own = clients.filter((c) => !isInternal(c.id));
  const showClients = own.length > 0 || bookableOwn.length > 0 || hasActivity;
  const canStart = own.some((c) => c.projects.length > 0) || bookableOwn.length > 0 || hasActivity;
  const projectClient = new Map((catalog?.projects ?? []).map((p) => [p.id, p.clientId]));
  const internalRecent = recent.some((id) => isInternal(projectClient.get(id)));
  const onlyProject = bookableOwn.length === 1 && !internalRecent ? bookableOwn[0]!.project.id : null;
  return { hasActivity, showClients, canStart, onlyProject };
}

/** Up to two rows: the suggestion, then the chips, without running or repeated projects. */
export function suggestionRows(snapshot: AppSnapshot | null): SuggestionRow[] {
  const running = new Set((snapshot?.timers ?? []).map((t) => t.projectId).filter(Boolean));
  const rows: SuggestionRow[] = [];
  const seen = new Set<string>();
  const add = (s: Suggestion, reason: string, fromChip: boolean) => {
    if (rows.length >= 2 || running.has(s.projectId) || seen.has(s.projectId)) return;
    seen.add(s.projectId);
    rows.push({ projectId: s.projectId, projectName: s.projectName, clientName: s.clientName, clientColor: s.clientColor, reason, source: s, fromChip });
  };
  const recent = uiText('main.picker.reason.recent');
  const s = snapshot?.suggestion;
  if (s) add(s, s.reason?.kind === 'app' && s.reason.appName ? s.reason.appName : recent, false);
  for (const chip of snapshot?.chips ?? []) add(chip, recent, true);
  return rows;
}

const collator = new Intl.Collator('de', { sensitivity: 'base', numeric: true });

/** By live minutes descending, then by name (German collation). */
export function sortedClients(clients: readonly PanelClient[], minutes: (c: PanelClient) => number): PanelClient[] {
  return clients
    .map((c) => ({ c, m: minutes(c) }))
    .sort((a, b) => b.m - a.m || collator.compare(a.c.name, b.c.name))
    .map((x) => x.c);
}

/** The arguments of `panel_set_period` for a chosen month. */
export function periodArguments(month: Period, today: { y: number; m: number }): ['thisMonth' | 'custom', string | null, string | null] {
  if (month.year === today.y && month.index === today.m) return ['thisMonth', null, null];
  const start = toIso({ y: month.year, m: month.index, d: 1 });
  const end = toIso({ y: month.year, m: month.index, d: daysInMonth(month.year, month.index) });
  return ['custom', start, end];
}

const monthNames = new Map<string, string[]>();

/** The month's long name, with the year when it is not the current one; names formatted once per locale. */
export function monthLabel(month: Period, currentYear: number, locale: string): string {
  let names = monthNames.get(locale);
  if (!names) {
    const format = new Intl.DateTimeFormat(locale, { month: 'long', timeZone: 'UTC' });
    names = Array.from({ length: 12 }, (_, i) => format.format(new Date(Date.UTC(2001, i, 1))));
    monthNames.set(locale, names);
  }
  const name = names[month.index - 1] ?? '';
  return month.year === currentYear ? name : `${name} ${month.year}`;
}

export interface SectionMemory {
  running: boolean;
  sugg: boolean;
  clients: boolean;
}

export const SECTION_KEY = 'tavo.popover.expanded';

export function readSections(raw: string | null): SectionMemory {
  const out: SectionMemory = { running: true, sugg: true, clients: true };
  if (!raw) return out;
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return out;
  }
  if (!value || typeof value !== 'object' || Array.isArray(value)) return out;
  for (const key of ['running', 'sugg', 'clients'] as const) {
    const member = (value as Record<string, unknown>)[key];
    if (typeof member === 'boolean') out[key] = member;
  }
  return out;
}

/** H:MM:SS with unpadded hours, never negative. */
export function elapsedText(startIso: string, now: number): string {
  const seconds = Math.max(0, Math.floor((now - Date.parse(startIso)) / 1000) || 0);
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${Math.floor(seconds / 3600)}:${pad(Math.floor((seconds % 3600) / 60))}:${pad(seconds % 60)}`;
}

/** The modifier of the panel's shortcuts: Cmd alone on macOS, Ctrl alone elsewhere, never Alt or Shift. */
export function shortcutKey(ev: Pick<KeyboardEvent, 'key' | 'code' | 'ctrlKey' | 'metaKey' | 'altKey' | 'shiftKey'>, mac: boolean): 'n' | 'k' | null {
  if (ev.altKey || ev.shiftKey) return null;
  const mod = mac ? ev.metaKey && !ev.ctrlKey : ev.ctrlKey && !ev.metaKey;
  if (!mod) return null;
  if (ev.key.toLowerCase() === 'n' || ev.code === 'KeyN') return 'n';
  if (ev.key.toLowerCase() === 'k' || ev.code === 'KeyK') return 'k';
  return null;
}

/** The key caps named in the panel's button tips, in the UI language. */
export function shortcutHints(mac: boolean): { n: string; k: string; comma: string } {
  return {
    n: mac ? '⌘N' : uiText('main.heute.kNew'),
    k: mac ? '⌘K' : uiText('panel.kSearch'),
    comma: mac ? '⌘,' : uiText('panel.kSettings'),
  };
}
