import { afterEach, describe, expect, it } from 'vitest';
import type { UnassignedEntry } from '../../../bridge/types';
import { setLanguage } from '../../../kit/i18n/locale.svelte';
import {
  acceptChoice, acceptToast, acceptable, applyToast, defaultChoices, editDraft, effectiveProject, meetingMeta, proposalName,
  waitingMeetings, whyText, type Proposal,
} from './reviewModel';

const proposal = (over: Partial<Proposal> = {}): Proposal => ({
  key: 'k', kind: 'gap', source: null, appName: null, projectId: 'p1', clientId: 'c1', clientName: 'Acme', projectName: 'Web',
  description: null, start: new Date(2026, 2, 5, 9).toISOString(), end: new Date(2026, 2, 5, 10, 30).toISOString(),
  durationMinutes: 90, invoiced: false, entryId: null, ...over,
});

afterEach(() => setLanguage('en'));

describe('review choices', () => {
  it('the same project as proposed is sent as null; another one as chosen', () => {
    const p = proposal();
    expect(acceptChoice(p, { k: 'p1' })).toEqual({ key: 'k', projectId: null });
    expect(acceptChoice(p, { k: 'p2' })).toEqual({ key: 'k', projectId: 'p2' });
    expect(acceptChoice(p, {})).toEqual({ key: 'k', projectId: null });
  });
  it('an AI session keeps its own project; no choice applies', () => {
    const p = proposal({ kind: 'aiSession' });
    expect(effectiveProject(p, { k: 'p2' })).toBe('p1');
    expect(acceptChoice(p, { k: 'p2' }).projectId).toBeNull();
  });
  it('an invoiced proposal is never acceptable; one without any project is not either', () => {
    expect(acceptable(proposal({ invoiced: true }), { k: 'p2' })).toBe(false);
    expect(acceptable(proposal({ projectId: null }), {})).toBe(false);
    expect(acceptable(proposal({ projectId: null }), { k: 'p2' })).toBe(true);
  });
  it('edit: the proposal span and name, billable off, the chosen project with its catalogue client', () => {
    const catalog = { clients: [], projects: [{ id: 'p2', clientId: 'c2', name: 'X', hourlyRate: 0, billableDefault: true, isActive: true }] };
    expect(editDraft(proposal(), { k: 'p2' }, catalog)).toMatchObject({ projectId: 'p2', clientId: 'c2', description: 'Backfill', billable: false });
    expect(editDraft(proposal({ projectId: null }), {}, catalog)).toMatchObject({ projectId: '', clientId: '' });
  });
});

describe('reason texts', () => {
  const cases: Array<[Partial<Proposal>, string, string]> = [
    [{ kind: 'meeting', source: 'peluProject' }, 'Suggestion · project from pelu', 'Vorschlag · Projekt aus pelu'],
    [{ kind: 'meeting', source: 'earlierAttendees' }, 'Suggestion · attendees as before', ''],
    [{ kind: 'meeting', source: 'peluProject', projectId: null }, 'No project yet · no safe suggestion', ''],
    [{ kind: 'aiSession' }, 'Review open · project and description from the session', ''],
    [{ kind: 'activity', source: 'learnedApp', appName: 'Code' }, 'Suggestion · learned from Code', ''],
    [{ kind: 'activity', source: 'dominantApp', appName: 'Code' }, 'Mostly in Code · no learned project', ''],
    [{ kind: 'gap' }, 'Between two entries · no suggestion', ''],
  ];
  it.each(cases)('%j', (over, en, de) => {
    expect(whyText(proposal(over))).toBe(en);
    if (de) {
      setLanguage('de');
      expect(whyText(proposal(over))).toBe(de);
    }
  });
  it('names: the description, else Backfill for gaps and activity, else the kind', () => {
    expect(proposalName(proposal({ description: '  Call ' }))).toBe('Call');
    expect(proposalName(proposal({ kind: 'activity' }))).toBe('Backfill');
    expect(proposalName(proposal({ kind: 'meeting' }))).toBe('Meeting from pelu');
  });
});

describe('toasts', () => {
  const cases: Array<[{ accepted: number; skipped: number; failed: number; error?: string | null }, string]> = [
    [{ accepted: 2, skipped: 1, failed: 0 }, '2 accepted, 1 without a project left as they are.'],
    [{ accepted: 1, skipped: 0, failed: 1, error: 'locked' }, '1 accepted, 1 not saved: locked'],
    [{ accepted: 1, skipped: 0, failed: 0 }, '1 proposal accepted.'],
  ];
  it.each(cases)('accept %j', (result, text) => {
    expect(acceptToast(result)).toBe(text);
  });
  it('apply all', () => {
    expect(applyToast(3, 0)).toBe('3 meetings assigned.');
    expect(applyToast(2, 1)).toBe('2 assigned, 1 not saved – try again.');
    setLanguage('de');
    expect(applyToast(1, 0)).toMatch(/^1 /);
  });
});

describe('meetings', () => {
  const m = (id: string): UnassignedEntry => ({ id, description: null, startTime: new Date(2026, 2, 5, 9).toISOString(), endTime: null, durationMinutes: 30, origin: 'pelu', peluMeetingUuid: null, clientId: null });
  it('waiting ones are the unassigned entries from pelu', () => {
    expect(waitingMeetings([m('a'), { ...m('b'), origin: 'timer' }]).map((x) => x.id)).toEqual(['a']);
  });
  it('a proposal of an archived project gives no default choice; an existing choice stays', () => {
    const catalog = {
      clients: [],
      projects: [
        { id: 'p-live', clientId: 'c', name: 'L', hourlyRate: 0, billableDefault: true, isActive: true },
        { id: 'p-old', clientId: 'c', name: 'O', hourlyRate: 0, billableDefault: true, isActive: false },
      ],
    };
    const proposals = [
      { entryId: 'a', projectId: 'p-live', source: 'peluClient' },
      { entryId: 'b', projectId: 'p-old', source: 'earlierTitle' },
      { entryId: 'c', projectId: 'p-live', source: 'peluClient' },
    ];
    const got = defaultChoices({ c: { projectId: 'mine', source: null } }, [m('a'), m('b'), m('c')], proposals, catalog);
    expect(got).toEqual({ a: { projectId: 'p-live', source: 'peluClient' }, c: { projectId: 'mine', source: null } });
  });
  it('meta with "?" for a missing end', () => {
    expect(meetingMeta(m('a'))).toMatch(/09:00 – \? · 0:30$/);
  });
});
