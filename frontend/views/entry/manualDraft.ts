// The starting draft of the manual entry dialog.
import type { Catalog } from '../../bridge/types';
import { activeProjects } from './picker/projectOptions';
import { freshDraft, isInternal, type EntryDraft } from './timeRules';

// With no project chosen and exactly one bookable project outside the internal area, that
// project and its client are filled in.
export function startingDraft(initial: EntryDraft | null, catalog: Catalog | null, now: number): EntryDraft {
  const draft: EntryDraft = initial ? { ...initial, start: new Date(initial.start), end: new Date(initial.end) } : freshDraft(now);
  if (draft.projectId) return draft;
  const outside = [...activeProjects(catalog).values()].filter(({ project }) => !isInternal(project.clientId));
  if (outside.length !== 1) return draft;
  const only = outside[0]!;
  return { ...draft, projectId: only.project.id, clientId: only.client?.id ?? only.project.clientId ?? '' };
}
