// The main window's palette: its sources, the fallback rows, and what a proposal does here.
import { commands, errorText } from '../../../bridge/commands';
import { store } from '../../../bridge/store.svelte';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { dialogs } from '../../../kit/layers/dialogService.svelte';
import type { PaletteItem, PaletteSource } from '../../../kit/palette/paletteModel';
import { PaletteState } from '../../../kit/palette/paletteState.svelte';
import { catalog } from '../../entry/catalog';
import { activeProjects, type ActiveProject } from '../../entry/picker/projectOptions';
import { entrySheet, manualEntry } from '../../entry/stores.svelte';
import { freshDraft } from '../../entry/timeRules';
import { kundenForms } from '../clients/forms.svelte';
import { savedFilters } from '../entries/savedFilters.svelte';
import { paneLabelKey, platformFacts, visibleSearchEntries } from '../settings/paneCatalogue';
import { flows, localStorageOrNull, nav, windowFlags } from '../window.svelte';
import { commandItems, searchCommands, type CommandContext } from './commandSource';
import { entryItems, filterAndPageItems, projectAndClientItems, searchSettingItems, settingItems, type LocalActions } from './localSources';
import { adjustedEntryDraft, canAdjust, runProposal } from './proposals';
import { suiteAppName, type SuiteActions } from './suiteRows';
import { SuiteFeed, suiteSources } from './suiteSources';
import type { SettingsIndexEntry } from '../../../kit/lists/settingsSearch';

const toast = (text: string) => dialogs.toast(text);
const revision = () => store.snapshot?.dataRevision ?? 0;
const HOUR_MS = 3_600_000;

function backfill(project: ActiveProject | null): void {
  if (!project) {
    manualEntry.show();
    return;
  }
  const now = Date.now();
  manualEntry.show({
    ...freshDraft(now),
    projectId: project.project.id,
    clientId: project.client?.id ?? project.project.clientId,
    billable: project.project.billableDefault,
    start: new Date(now - HOUR_MS),
    end: new Date(now),
  });
}

async function commandContext(): Promise<CommandContext> {
  const snapshot = store.snapshot;
  return {
    timers: store.timers,
    catalog: await catalog.current(revision()),
    recentProjectIds: snapshot?.recentProjectIds ?? [],
    peluWaiting: store.peluInstalled ? (snapshot?.unassigned ?? []).filter((u) => u.origin === 'pelu').length : 0,
    now: Date.now(),
    actions: {
      stop: (id) => flows.stopTimerFlow(id),
      stopAll: () => flows.stopAllFlow(),
      backfill,
      openMeetings: () => nav.openMeetings(),
      start: (p, parallel) => flows.startProject(p.project.id, p.project.name, { parallel, source: 'panel' }),
      switchTo: (p) => flows.switchToProject(p.project.id),
    },
  };
}

const localActions: LocalActions = {
  openProject: (id) => nav.openKunden({ kind: 'project', id }),
  openClient: (id) => nav.openKunden({ kind: 'client', id }),
  openEntries: (preset) => nav.openEntriesFor(preset),
  openBeside: (id) => entrySheet.show(id),
  go: (page) => nav.go(page),
  openSettings: (pane, section) => nav.openSettings(pane, section),
  openFeedback: () => (windowFlags.feedbackOpen = true),
};

const suiteActions: SuiteActions = {
  openLink: (link) => commands.openExternal(link),
  invoke: (actionId, paramsJson) => commands.invokeSuiteAction(actionId, paramsJson),
  openAskLink: (rowId) => commands.openSuiteAskLink(rowId),
  toast,
  errorText,
};

const feed = new SuiteFeed({
  search: (query) => commands.suiteSearch(query),
  commands: () => commands.suiteCommands(),
  refreshContacts: () => commands.refreshSuiteContacts(),
  wait: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

async function settingsIndex(): Promise<SettingsIndexEntry[]> {
  const on = await commands.companionStatus().then((s) => s.enabled === true, () => false);
  return visibleSearchEntries(platformFacts(store.snapshot?.shell))
    .filter((e) => e.pane !== 'companion' || on)
    .map((e) => ({ id: e.id, pane: e.pane, label: uiText(e.labelKey), keywords: e.keywords, paneLabel: uiText(paneLabelKey(e.pane)) }));
}

function ownSources(): PaletteSource[] {
  let context: CommandContext | null = null;
  let index: SettingsIndexEntry[] = [];
  return [
    {
      id: 'commands',
      label: uiText('main.palette.group.commands'),
      kind: 'command',
      limit: 8,
      boost: 100,
      load: async () => commandItems((context = await commandContext())),
      search: (items, text) => (context ? searchCommands(context, items, text) : []),
    },
    {
      id: 'projects',
      label: uiText('main.palette.group.projects'),
      kind: 'content',
      load: async () => {
        const value = await catalog.current(revision());
        if (!value) throw new Error('catalogue');
        return projectAndClientItems(value, localActions);
      },
    },
    {
      id: 'entries',
      label: uiText('main.palette.group.entries'),
      kind: 'content',
      limit: 5,
      load: async () => entryItems(await commands.listEntries('allTime'), localActions),
    },
    {
      id: 'filters',
      label: uiText('main.palette.group.filtersAndPages'),
      kind: 'page',
      load: async () => filterAndPageItems(await savedFilters.load(), localActions),
    },
    {
      id: 'settings',
      label: uiText('main.page.einstellungen'),
      kind: 'setting',
      limit: 3,
      load: async () => settingItems((index = await settingsIndex()), localActions),
      search: (items, text) => searchSettingItems(index, items, text),
    },
  ];
}

function fallbackItems(text: string): PaletteItem[] {
  return [
    {
      id: 'fallback:new-project',
      title: uiText('main.palette.fallback.newProject', text),
      glyph: '+',
      run: () => {
        nav.go('kunden');
        kundenForms.showNewProject({ name: text });
      },
    },
    {
      id: 'fallback:search-entries',
      title: uiText('main.palette.fallback.searchEntries', text),
      glyph: '⌕',
      run: () => nav.openEntriesFor({ period: 'allTime', query: text }),
    },
  ];
}

let sources: PaletteSource[] = [];

export const mainPalette = new PaletteState({
  sources: () => sources,
  storage: localStorageOrNull(),
  fallback: fallbackItems,
  availability: () => commands.suiteIntentAvailability(),
  resolve: (sentence) => commands.resolveSentence(sentence),
  runProposal: (proposal) =>
    runProposal(proposal, {
      runOwn: (actionId, paramsJson) => commands.runSuiteOwnAction(actionId, paramsJson),
      invoke: suiteActions.invoke,
      toast,
      errorText,
    }),
  canAdjust,
  adjust: async (proposal) => {
    if (proposal.actionId === 'tavo.createProject') {
      const name = proposal.params && typeof proposal.params === 'object' ? (proposal.params as Record<string, unknown>).name : '';
      nav.go('kunden');
      kundenForms.showNewProject({ name: typeof name === 'string' ? name : '' });
      return;
    }
    const value = await catalog.current(revision());
    manualEntry.show(adjustedEntryDraft(proposal, [...activeProjects(value).values()], Date.now()));
  },
  appName: suiteAppName,
  modelSettings: () => `${uiText('main.page.einstellungen')} › ${uiText('settings.pane.agents')}`,
  onClose: () => (windowFlags.paletteOpen = false),
});

/** Opens the palette with fresh sources and a fresh suite feed. */
export function openMainPalette(): void {
  feed.reset();
  sources = [...ownSources(), ...suiteSources(feed, suiteActions)];
  mainPalette.open();
}
