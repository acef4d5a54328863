// The Today page's rules over the snapshot and the catalogue.
import type { AppSnapshot, Catalog, DayTimeline, TimelineBlock } from '../../../bridge/types';
import { activeProjects } from '../../entry/picker/projectOptions';
import { isInternal } from '../../entry/timeRules';

export interface FirstRun {
  client: boolean;
  project: boolean;
  timer: boolean;
  internal: boolean;
  /** The panel is open on its onboarding, which shows the same steps. */
  inPanel: boolean;
}

export function firstRunFlags(catalog: Catalog | null, snapshot: AppSnapshot | null, todayMinutes: number): FirstRun {
  const active = [...activeProjects(catalog).values()];
  const outside = active.filter(({ project }) => !isInternal(project.clientId));
  const project = outside.length > 0;
  const client = project || (catalog?.clients ?? []).some((c) => c.isActive && !isInternal(c.id));
  const timers = snapshot?.timers ?? [];
  const recent = snapshot?.recentProjectIds ?? [];
  const timer =
    timers.length > 0 || recent.length > 0 || (snapshot?.timeline?.blocks?.length ?? 0) > 0 || todayMinutes > 0;
  const projectClient = new Map((catalog?.projects ?? []).map((p) => [p.id, p.clientId]));
  const internal = timers.some((t) => isInternal(t.clientId)) || recent.some((id) => isInternal(projectClient.get(id)));
  const inPanel = snapshot?.panel?.showOnboarding === true && snapshot.panel.visible === true;
  return { client, project, timer, internal, inPanel };
}

// The steps show in one window at a time: while the panel shows its onboarding, not here.
export function firstRunShown(f: FirstRun): boolean {
  return !(f.inPanel || (f.internal && !f.client) || (f.client && f.project && f.timer));
}

export function doneSteps(f: FirstRun): number {
  return Number(f.client) + Number(f.project) + Number(f.timer);
}

function endOf(block: Pick<TimelineBlock, 'end' | 'running'>, now: number): number {
  return block.running ? now : Date.parse(block.end);
}

// Time during which at least two blocks overlap, in whole minutes; an end sorts before a start
// at the same instant.
export function parallelMinutes(blocks: readonly Pick<TimelineBlock, 'start' | 'end' | 'running'>[], now: number): number {
  const points: Array<[number, 1 | -1]> = [];
  for (const b of blocks) {
    const s = Date.parse(b.start);
    const e = endOf(b, now);
    if (Number.isNaN(s) || Number.isNaN(e) || e <= s) continue;
    points.push([s, 1], [e, -1]);
  }
  points.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  let open = 0;
  let since = 0;
  let total = 0;
  for (const [t, d] of points) {
    if (open >= 2) total += t - since;
    open += d;
    since = t;
  }
  return Math.floor(total / 60_000);
}

export function overlapsOther(block: TimelineBlock, blocks: readonly TimelineBlock[], now: number): boolean {
  const s = Date.parse(block.start);
  const e = endOf(block, now);
  return blocks.some((o) => o !== block && Date.parse(o.start) < e && endOf(o, now) > s);
}

export function finishedBlocks(timeline: DayTimeline | null, hidden: ReadonlySet<string>): TimelineBlock[] {
  return (timeline?.blocks ?? [])
    .filter((b) => !b.running && !hidden.has(b.entryId))
    .sort((a, b) => Date.parse(a.start) - Date.parse(b.start));
}

// The start row's default: the suggestion's project, else the first recent one, else the single
// bookable project; taken only when it is an active project.
export function defaultProject(
  current: string,
  catalog: Catalog | null,
  snapshot: AppSnapshot | null,
): string {
  const active = activeProjects(catalog);
  if (current && active.has(current)) return current;
  const single = singleProject(catalog);
  const candidate = snapshot?.suggestion?.projectId ?? snapshot?.recentProjectIds?.[0] ?? single ?? '';
  return candidate && active.has(candidate) ? candidate : '';
}

export function singleProject(catalog: Catalog | null): string | null {
  const outside = [...activeProjects(catalog).values()].filter(({ project }) => !isInternal(project.clientId));
  return outside.length === 1 ? outside[0]!.project.id : null;
}

export function pickerFixed(catalog: Catalog | null, snapshot: AppSnapshot | null, selected: string): boolean {
  const single = singleProject(catalog);
  if (!single || single !== selected) return false;
  const projectClient = new Map((catalog?.projects ?? []).map((p) => [p.id, p.clientId]));
  return !(snapshot?.recentProjectIds ?? []).some((id) => isInternal(projectClient.get(id)));
}

/** HH:MM:SS with the hours padded to two digits. */
export function elapsedClock(startIso: string, now: number): string {
  const seconds = Math.max(0, Math.floor((now - Date.parse(startIso)) / 1000));
  const pad = (n: number) => String(n).padStart(2, '0');
  return `${pad(Math.floor(seconds / 3600))}:${pad(Math.floor((seconds % 3600) / 60))}:${pad(seconds % 60)}`;
}
