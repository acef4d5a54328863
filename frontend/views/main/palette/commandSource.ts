// The palette's own commands: stop the running timers, add time, the meetings waiting for a
// project, and starting, switching to or adding time for the projects a text names.
import type { Catalog, RunningTimer } from '../../../bridge/types';
import { durationHM } from '../../../kit/i18n/format';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { defaultRank, itemScore, type PaletteItem } from '../../../kit/palette/paletteModel';
import { activeProjects, type ActiveProject } from '../../entry/picker/projectOptions';

export interface CommandActions {
  stop: (entryId: string) => unknown;
  stopAll: () => unknown;
  /** The manual entry dialog: empty, or for a project over the last hour. */
  backfill: (project: ActiveProject | null) => unknown;
  openMeetings: () => unknown;
  start: (project: ActiveProject, parallel: boolean) => unknown;
  switchTo: (project: ActiveProject) => unknown;
}

export interface CommandContext {
  timers: readonly RunningTimer[];
  catalog: Catalog | null;
  recentProjectIds: readonly string[];
  /** Meetings of the meetings application waiting for a project (0 when it is not installed). */
  peluWaiting: number;
  now: number;
  actions: CommandActions;
}

export const START_RECENT = 3;
const MATCHED_PROJECTS = 3;

export function timerTitle(timer: RunningTimer): string {
  return timer.description || timer.projectName || uiText('menubar.project.unknown');
}

function stopItem(timer: RunningTimer, now: number, actions: CommandActions): PaletteItem {
  const elapsed = durationHM((now - Date.parse(timer.startedAt)) / 60_000);
  return {
    id: `cmd:stop:${timer.entryId}`,
    title: uiText('main.palette.cmd.stop', timerTitle(timer)),
    meta: [timer.projectName, uiText('main.palette.cmd.runningFor', elapsed)].filter(Boolean).join(' · '),
    glyph: '■',
    keywords: [uiText('main.palette.kw.stop'), 'stop', timer.projectName ?? '', timer.clientName ?? ''],
    run: () => actions.stop(timer.entryId),
  };
}

export function startItem(p: ActiveProject, actions: CommandActions, idSuffix = ''): PaletteItem {
  const client = p.client?.name ?? '';
  return {
    id: `cmd:start:${p.project.id}${idSuffix}`,
    title: uiText('main.palette.cmd.start', p.project.name),
    meta: client || undefined,
    glyph: '▶',
    keywords: [uiText('main.palette.kw.start'), client],
    run: () => actions.start(p, false),
    secondary: { label: uiText('main.palette.secondary.parallel'), run: () => actions.start(p, true) },
  };
}

function switchItem(p: ActiveProject, actions: CommandActions): PaletteItem {
  return {
    id: `cmd:switch:${p.project.id}`,
    title: uiText('main.palette.cmd.switch', p.project.name),
    meta: uiText('main.palette.cmd.switch.meta'),
    glyph: '⇄',
    run: () => actions.switchTo(p),
  };
}

function backfillFor(p: ActiveProject, actions: CommandActions): PaletteItem {
  return {
    id: `cmd:backfill:${p.project.id}`,
    title: uiText('main.palette.cmd.backfillFor', p.project.name),
    glyph: '+',
    keywords: [uiText('main.palette.kw.backfill')],
    run: () => actions.backfill(p),
  };
}

/** The commands shown before a text is typed. */
export function commandItems(ctx: CommandContext): PaletteItem[] {
  const { actions } = ctx;
  const items = ctx.timers.map((t) => stopItem(t, ctx.now, actions));
  if (ctx.timers.length > 1) {
    items.push({ id: 'cmd:stop-all', title: uiText('main.palette.cmd.stopAll', ctx.timers.length), glyph: '■', run: () => actions.stopAll() });
  }
  items.push({ id: 'cmd:backfill', title: uiText('main.tool.new'), glyph: '+', keywords: [uiText('main.palette.kw.backfill')], run: () => actions.backfill(null) });
  if (ctx.peluWaiting > 0) {
    items.push({
      id: 'cmd:meetings',
      title: uiText('main.meetings.title'),
      meta: uiText(ctx.peluWaiting === 1 ? 'main.heute.pelu.one' : 'main.heute.pelu.other', ctx.peluWaiting),
      glyph: 'M',
      keywords: ['pelu', 'Meeting'],
      run: () => actions.openMeetings(),
    });
  }
  const active = activeProjects(ctx.catalog);
  const running = new Set(ctx.timers.map((t) => t.projectId));
  const recent = ctx.recentProjectIds
    .slice(0, START_RECENT)
    .flatMap((id) => active.get(id) ?? [])
    .filter((p) => !running.has(p.project.id));
  return [...items, ...recent.map((p) => startItem(p, actions, ':recent'))];
}

/** The projects a text names best: at most three with the highest score. */
function bestProjects(catalog: Catalog | null, text: string): ActiveProject[] {
  const scored = [...activeProjects(catalog).values()].map((p) => ({
    p,
    score: itemScore({ title: p.project.name, keywords: p.client ? [p.client.name] : [] }, text),
  }));
  const top = Math.max(0, ...scored.map((s) => s.score));
  return top > 0 ? scored.filter((s) => s.score === top).slice(0, MATCHED_PROJECTS).map((s) => s.p) : [];
}

/** The commands for a typed text: stop commands first, then the named projects' commands. */
export function searchCommands(ctx: CommandContext, items: readonly PaletteItem[], text: string): PaletteItem[] {
  const { actions } = ctx;
  const ranked = defaultRank(items.filter((i) => !i.id.startsWith('cmd:start:')), text).map((s) => s.item);
  const projects = bestProjects(ctx.catalog, text);
  const projectItems: PaletteItem[] = [];
  const names = new Set(projects.map((p) => p.project.name.toLocaleLowerCase()));
  if (projects.length > 1 && names.size === 1) {
    const name = (projects[0] as ActiveProject).project.name;
    projectItems.push({
      id: `cmd:ambiguous:${name}`,
      title: uiText('main.palette.cmd.ambiguous', name, projects.length),
      meta: uiText('main.palette.cmd.ambiguous.meta'),
      glyph: '?',
      disabled: true,
      run: () => undefined,
    });
    projectItems.push(...projects.map((p) => startItem(p, actions)));
  } else if (projects.length > 0) {
    const first = projects[0] as ActiveProject;
    projectItems.push(startItem(first, actions));
    if (ctx.timers.length > 0) projectItems.push(switchItem(first, actions));
    projectItems.push(backfillFor(first, actions));
  }
  const stops = ranked.filter((i) => i.id.startsWith('cmd:stop'));
  const others = ranked.filter((i) => !i.id.startsWith('cmd:stop'));
  return [...stops, ...projectItems, ...others];
}
