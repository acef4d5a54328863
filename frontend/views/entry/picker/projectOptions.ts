// The project picker's data: the bookable projects, their groups and order, the shown value,
// and the single bookable project.

import type { Catalog, Client, Project } from '../../../bridge/types';
import { normaliseHex } from '../../../kit/i18n';
import type { PickerGroup, PickerOption } from '../../../kit/controls/pickerModel';

export const INTERNAL_CLIENT_ID = 'TAVO-INTERNAL';
export const RECENT_LIMIT = 3;

export function isInternalClient(id: string | null | undefined): boolean {
  return typeof id === 'string' && id.toUpperCase() === INTERNAL_CLIENT_ID;
}

const collator = new Intl.Collator('de', { sensitivity: 'base', numeric: true });

/** Names compared trimmed, case and accents ignored, digit runs by their number. */
export function compareNames(a: string, b: string): number {
  return collator.compare(a.trim(), b.trim());
}

export interface ActiveProject {
  project: Project;
  client: Client | null;
}

/** Every active project whose client is active, or which has no client or one the catalogue
 *  does not hold, in catalogue order. */
export function activeProjects(catalog: Catalog | null): Map<string, ActiveProject> {
  const out = new Map<string, ActiveProject>();
  if (!catalog) return out;
  const clients = new Map(catalog.clients.map((c) => [c.id, c]));
  for (const project of catalog.projects) {
    if (!project.isActive) continue;
    const client = project.clientId ? (clients.get(project.clientId) ?? null) : null;
    if (client && !client.isActive) continue;
    out.set(project.id, { project, client });
  }
  return out;
}

/** Client and project joined by " · " when both are non-empty, else the one that is. */
export function joinedLabel(clientName: string | null | undefined, projectName: string | null | undefined): string {
  const c = (clientName ?? '').trim();
  const p = (projectName ?? '').trim();
  if (c && p) return `${c} · ${p}`;
  return c || p;
}

export interface ShownValue {
  text: string;
  color: string | null;
}

/** The chosen project as shown on the control, looked up among all projects and clients. */
export function shownValue(catalog: Catalog | null, projectId: string | null | undefined): ShownValue | null {
  if (!catalog || !projectId) return null;
  const project = catalog.projects.find((p) => p.id === projectId);
  if (!project) return null;
  const client = catalog.clients.find((c) => c.id === project.clientId) ?? null;
  return { text: joinedLabel(client?.name, project.name), color: normaliseHex(client?.color) };
}

export interface Suggestion {
  projectId: string;
  reason?: string;
}

export interface GroupTexts {
  suggestions: string;
  recent: string;
  noClient: string;
  internal: string;
}

function option(entry: ActiveProject, label: string, meta?: string | null): PickerOption {
  const keywords = entry.client?.name?.trim() ? [entry.client.name.trim()] : undefined;
  return { id: entry.project.id, label, keywords, color: normaliseHex(entry.client?.color), meta: meta || null };
}

const full = (e: ActiveProject) => joinedLabel(e.client?.name, e.project.name);
const byProjectName = (a: ActiveProject, b: ActiveProject) => compareNames(a.project.name, b.project.name);

/** The picker's groups: suggestions, recent (at most three, none suggested), one per client
 *  sorted by name, then "No client", then the internal area; empty groups left out. */
export function projectGroups(
  catalog: Catalog | null,
  suggestions: readonly Suggestion[],
  recentIds: readonly string[],
  texts: GroupTexts,
): PickerGroup[] {
  const active = activeProjects(catalog);
  const groups: PickerGroup[] = [];

  const suggested = suggestions.filter((s) => active.has(s.projectId));
  groups.push({
    id: 'suggestions',
    label: texts.suggestions,
    options: suggested.map((s) => {
      const e = active.get(s.projectId) as ActiveProject;
      return option(e, full(e), s.reason ?? '');
    }),
  });

  const suggestedIds = new Set(suggested.map((s) => s.projectId));
  const recent = recentIds.filter((id) => !suggestedIds.has(id) && active.has(id)).slice(0, RECENT_LIMIT);
  groups.push({
    id: 'recent',
    label: texts.recent,
    options: recent.map((id) => {
      const e = active.get(id) as ActiveProject;
      return option(e, full(e));
    }),
  });

  const byClient = new Map<string, { client: Client; entries: ActiveProject[] }>();
  const noClient: ActiveProject[] = [];
  const internal: ActiveProject[] = [];
  for (const e of active.values()) {
    if (isInternalClient(e.project.clientId)) internal.push(e);
    else if (!e.client) noClient.push(e);
    else {
      const slot = byClient.get(e.client.id) ?? { client: e.client, entries: [] };
      slot.entries.push(e);
      byClient.set(e.client.id, slot);
    }
  }
  const clientGroups = [...byClient.values()].sort((a, b) => compareNames(a.client.name, b.client.name));
  for (const { client, entries } of clientGroups) {
    groups.push({
      id: `client:${client.id}`,
      label: client.name,
      options: entries.sort(byProjectName).map((e) => option(e, e.project.name)),
    });
  }
  groups.push({ id: 'no-client', label: texts.noClient, options: noClient.sort(byProjectName).map((e) => option(e, e.project.name)) });
  groups.push({ id: 'internal', label: texts.internal, options: internal.sort(byProjectName).map((e) => option(e, e.project.name)) });

  return groups.filter((g) => g.options.length > 0);
}

/** What the change callback gets for a chosen project: its id and its client's id ("" without). */
export function chosenProject(catalog: Catalog | null, projectId: string): { projectId: string; clientId: string } | null {
  const entry = activeProjects(catalog).get(projectId);
  if (!entry) return null;
  return { projectId, clientId: entry.client?.id ?? '' };
}

/** The one project outside the internal area when there is exactly one and none of the given
 *  ids belongs to the internal client; null otherwise. */
export function singleBookableProject(catalog: Catalog | null, projectIds: readonly string[] = []): string | null {
  if (!catalog) return null;
  const internalIds = new Set(catalog.projects.filter((p) => isInternalClient(p.clientId)).map((p) => p.id));
  if (projectIds.some((id) => internalIds.has(id))) return null;
  const bookable = [...activeProjects(catalog).values()].filter((e) => !isInternalClient(e.project.clientId));
  return bookable.length === 1 ? (bookable[0] as ActiveProject).project.id : null;
}
