// The palette's sources of this application's own data: projects and clients, entries, saved
// filters and pages, and settings.
import type { Catalog, EntryView, SavedFilter } from '../../../bridge/types';
import { durationHM, shortDate } from '../../../kit/i18n/format';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { shortcutCompact } from '../../../kit/i18n/shortcut';
import { searchSettings, type SettingsIndexEntry } from '../../../kit/lists/settingsSearch';
import type { PaletteItem } from '../../../kit/palette/paletteModel';
import type { EntriesPreset } from '../nav.svelte';
import type { MainPage } from '../routes';
import { activeProjects } from '../../entry/picker/projectOptions';
import { SETTINGS_GROUPS } from '../settings/paneCatalogue';

export interface LocalActions {
  openProject: (id: string) => unknown;
  openClient: (id: string) => unknown;
  openEntries: (preset: EntriesPreset) => unknown;
  openBeside: (entryId: string) => unknown;
  go: (page: MainPage) => unknown;
  openSettings: (pane?: string | null, section?: string | null) => unknown;
  openFeedback: () => unknown;
}

export function projectAndClientItems(catalog: Catalog | null, actions: LocalActions): PaletteItem[] {
  const active = [...activeProjects(catalog).values()];
  const entriesOf = (clientId: string) => ({
    label: uiText('main.palette.secondary.entries'),
    run: () => actions.openEntries({ clientId, period: 'allTime' }),
  });
  const projects = active.map(({ project, client }): PaletteItem => ({
    id: `project:${project.id}`,
    title: project.name,
    meta: client?.name,
    glyph: uiText('main.palette.glyph.project'),
    keywords: client ? [client.name] : [],
    run: () => actions.openProject(project.id),
    secondary: client ? entriesOf(client.id) : undefined,
  }));
  const clients = (catalog?.clients ?? []).filter((c) => c.isActive).map((client): PaletteItem => ({
    id: `client:${client.id}`,
    title: client.name,
    meta: uiText('main.palette.meta.client'),
    glyph: uiText('main.palette.glyph.client'),
    run: () => actions.openClient(client.id),
    secondary: entriesOf(client.id),
  }));
  return [...projects, ...clients];
}

export function entryItems(entries: readonly EntryView[], actions: LocalActions): PaletteItem[] {
  return [...entries]
    .sort((a, b) => (b.startTime ?? '').localeCompare(a.startTime ?? ''))
    .map((e): PaletteItem => ({
      id: `entry:${e.id}`,
      title: e.description || e.projectName || uiText('menubar.project.unknown'),
      meta: [e.startTime ? shortDate(e.startTime) : '', e.projectName ?? '', e.clientName ?? ''].filter(Boolean).join(' · '),
      value: durationHM(e.durationMinutes),
      glyph: '•',
      keywords: [e.notes ?? '', e.projectName ?? '', e.clientName ?? ''],
      run: () => actions.openEntries({ period: 'allTime', entryId: e.id }),
      secondary: { label: uiText('main.palette.secondary.beside'), run: () => actions.openBeside(e.id) },
    }));
}

const PAGES: readonly { page: MainPage; shortcut: string }[] = [
  { page: 'heute', shortcut: 'mod+1' },
  { page: 'eintraege', shortcut: 'mod+2' },
  { page: 'berichte', shortcut: 'mod+3' },
  { page: 'kunden', shortcut: 'mod+4' },
  { page: 'einstellungen', shortcut: 'mod+,' },
];

export function filterAndPageItems(filters: readonly SavedFilter[], actions: LocalActions): PaletteItem[] {
  const saved = filters.map((f): PaletteItem => ({
    id: `filter:${f.id}`,
    title: f.name,
    meta: [uiText('main.palette.savedFilter.meta'), uiText(`main.entries.chip.${f.chip}`), uiText(`main.entries.period.${f.period}`)].join(' · '),
    glyph: '★',
    keywords: [f.query, uiText('main.entries.saved.title')],
    run: () => actions.openEntries({ chip: f.chip, period: f.period, query: f.query, clientId: f.clientId }),
  }));
  const pages = PAGES.map(({ page, shortcut }): PaletteItem => ({
    id: `page:${page}`,
    title: uiText(`main.page.${page}`),
    meta: shortcutCompact(shortcut),
    glyph: '›',
    run: () => (page === 'einstellungen' ? actions.openSettings() : actions.go(page)),
  }));
  const feedback: PaletteItem = {
    id: 'cmd:feedback',
    title: uiText('main.palette.cmd.feedback'),
    glyph: '✉',
    keywords: ['feedback', uiText('main.palette.kw.feedback')],
    run: () => actions.openFeedback(),
  };
  return [...saved, ...pages, feedback];
}

const GROUP_OF_PANE = new Map(SETTINGS_GROUPS.flatMap((g) => g.panes.map((p) => [p.id, g.labelKey] as const)));

export const SETTING_SHOWN = 3;

/** One row per settings index entry; `index` holds the labels in the shown language. */
export function settingItems(index: readonly SettingsIndexEntry[], actions: LocalActions): PaletteItem[] {
  return index.map((e): PaletteItem => ({
    id: `setting:${e.pane}:${e.id}`,
    title: e.label,
    meta: [uiText('main.page.einstellungen'), uiText(GROUP_OF_PANE.get(e.pane) ?? ''), e.paneLabel].filter(Boolean).join(' › '),
    glyph: '⚙',
    keywords: e.keywords,
    run: () => actions.openSettings(e.pane, e.id),
  }));
}

/** The settings search's best entries for a text, as their rows. */
export function searchSettingItems(index: readonly SettingsIndexEntry[], items: readonly PaletteItem[], text: string): PaletteItem[] {
  const byId = new Map(items.map((i) => [i.id, i]));
  return searchSettings(index, text)
    .slice(0, SETTING_SHOWN)
    .flatMap((hit) => byId.get(`setting:${hit.entry.pane}:${hit.entry.id}`) ?? []);
}
