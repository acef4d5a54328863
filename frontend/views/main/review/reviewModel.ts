// The day review's and the meetings assignment's decisions: effective projects, what may be
// accepted, the choices sent, the reason texts and the toasts of their results.
import type { Catalog, UnassignedEntry } from '../../../bridge/types';
import { clockTime, durationHM, weekdayDayMonth } from '../../../kit/i18n/format';
import { uiText } from '../../../kit/i18n/locale.svelte';

export type ProposalKind = 'gap' | 'activity' | 'meeting' | 'aiSession';

export interface Proposal {
  key: string;
  kind: ProposalKind | string;
  source?: string | null;
  appName?: string | null;
  projectId: string | null;
  clientId: string | null;
  clientName: string | null;
  projectName: string | null;
  description: string | null;
  start: string;
  end: string;
  durationMinutes: number;
  invoiced: boolean;
  entryId?: string | null;
}

export interface DayReview {
  dayOffset: number;
  dayStart: string;
  proposals: Proposal[];
  dismissedCount: number;
  captureEnabled: boolean;
}

export interface AcceptResult {
  review: DayReview;
  accepted: number;
  skipped: number;
  failed: number;
  error?: string | null;
}

export type Choices = Readonly<Record<string, string>>;

export function effectiveProject(p: Proposal, choices: Choices): string | null {
  if (p.kind === 'aiSession') return p.projectId ?? null;
  return choices[p.key] || p.projectId || null;
}

export const acceptable = (p: Proposal, choices: Choices) => !p.invoiced && effectiveProject(p, choices) !== null;

export function acceptChoice(p: Proposal, choices: Choices): { key: string; projectId: string | null } {
  const chosen = choices[p.key];
  const own = p.kind !== 'aiSession' && chosen && chosen !== p.projectId ? chosen : null;
  return { key: p.key, projectId: own };
}

const MEETING_WHY: Record<string, string> = {
  peluProject: 'main.meetings.why.peluProject',
  peluClient: 'main.meetings.why.client',
  attendeeClient: 'main.meetings.why.attendees',
  earlierTitle: 'main.meetings.why.title',
  earlierAttendees: 'main.meetings.why.sameAttendees',
};

/** The reason a proposal is made; the meetings view uses only the meeting rows. */
export function whyText(p: Pick<Proposal, 'kind' | 'source' | 'appName' | 'projectId'>): string {
  if (p.kind === 'meeting') {
    const key = p.projectId && p.source ? MEETING_WHY[p.source] : undefined;
    return uiText(key ?? 'main.review.why.meeting');
  }
  if (p.kind === 'aiSession') return uiText('main.review.why.aiSession');
  if (p.appName) return uiText(p.source === 'learnedApp' ? 'main.review.why.learnedApp' : 'main.review.why.dominantApp', p.appName);
  return uiText('main.review.why.gap');
}

/** The reason of a meeting proposal in the meetings view, or null for a source without one. */
export function meetingWhy(source: string | null | undefined): string | null {
  const key = source ? MEETING_WHY[source] : undefined;
  return key ? uiText(key) : null;
}

export const kindLabel = (kind: string) => uiText(`main.review.kind.${kind}`);

export function proposalName(p: Proposal): string {
  const d = (p.description ?? '').trim();
  if (d) return d;
  if (p.kind === 'gap' || p.kind === 'activity') return uiText('timeline.backfill.suggestion');
  return kindLabel(p.kind);
}

export function proposalMeta(p: Proposal): string {
  return [`${clockTime(p.start)} – ${clockTime(p.end)}`, durationHM(p.durationMinutes), kindLabel(p.kind)].join(' · ');
}

export function acceptToast(r: Pick<AcceptResult, 'accepted' | 'skipped' | 'failed' | 'error'>): string {
  if (r.failed > 0) return uiText('main.review.failed', r.accepted, r.failed, r.error ?? '');
  if (r.skipped > 0) return uiText('main.review.skipped', r.accepted, r.skipped);
  return uiText(r.accepted === 1 ? 'main.review.done.one' : 'main.review.done.other', r.accepted);
}

// ----- meetings -----

export interface MeetingProposal {
  entryId: string;
  projectId: string;
  source: string;
}

export interface MeetingChoice {
  projectId: string;
  /** The proposal's source when the choice came from it; a pick forgets it. */
  source: string | null;
}

export const waitingMeetings = (unassigned: readonly UnassignedEntry[]) => unassigned.filter((e) => e.origin === 'pelu');

/** Every shown meeting without a choice takes its proposal's project when that is active. */
export function defaultChoices(
  current: Readonly<Record<string, MeetingChoice>>,
  meetings: readonly { id: string }[],
  proposals: readonly MeetingProposal[],
  catalog: Catalog | null,
): Record<string, MeetingChoice> {
  const active = new Set((catalog?.projects ?? []).filter((p) => p.isActive).map((p) => p.id));
  const next: Record<string, MeetingChoice> = { ...current };
  for (const m of meetings) {
    if (next[m.id]) continue;
    const p = proposals.find((x) => x.entryId === m.id);
    if (p && active.has(p.projectId)) next[m.id] = { projectId: p.projectId, source: p.source };
  }
  return next;
}

export function meetingName(m: Pick<UnassignedEntry, 'description'>): string {
  return (m.description ?? '').trim() || uiText('meetings.fallback.title');
}

export function meetingMeta(m: Pick<UnassignedEntry, 'startTime' | 'endTime' | 'durationMinutes'>): string {
  const parts: string[] = [];
  if (m.startTime) parts.push(weekdayDayMonth(m.startTime));
  parts.push(`${m.startTime ? clockTime(m.startTime) : '?'} – ${m.endTime ? clockTime(m.endTime) : '?'}`);
  parts.push(durationHM(m.durationMinutes));
  return parts.join(' · ');
}

export function applyToast(done: number, failed: number): string {
  if (failed > 0) return uiText('main.meetings.partial', done, failed);
  return uiText(done === 1 ? 'main.meetings.done.one' : 'main.meetings.done.other', done);
}

/** The manual entry dialog's draft for "Edit …": the proposal's span and name, billable off, and
 *  the effective project with its client when there is one. */
export function editDraft(p: Proposal, choices: Choices, catalog: Catalog | null): import('../../entry/timeRules').EntryDraft {
  const projectId = effectiveProject(p, choices);
  const clientId = projectId ? (catalog?.projects.find((x) => x.id === projectId)?.clientId ?? p.clientId ?? '') : '';
  return { clientId: clientId ?? '', projectId: projectId ?? '', description: proposalName(p), notes: '', billable: false, start: new Date(p.start), end: new Date(p.end) };
}
