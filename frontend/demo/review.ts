// The day review, meeting proposals and the report, computed from the demo records.
import type { DayProposal, DayReview, MeetingProposal, Report, ReportBudgetRow, ReportQuery } from '../bridge/wire.gen';
import { DAY, MINUTE, iso, localMidnight, tr, type DemoEntry, type World } from './world';
import {
  clientOf, currencyOf, dayTimeline, earningsOf, entryClient, inRange, minutesOf, periodRange, previousRange, projectOf,
  usableProject, weekStart, type Range,
} from './views';

// The periods a report or a saved filter may name.
export const PERIODS = ['thisWeek', 'lastWeek', 'thisMonth', 'lastMonth', 'thisYear', 'custom', 'allTime'] as const satisfies readonly ReportQuery['period'][];

export function meetingProposal(w: World, e: DemoEntry): Omit<MeetingProposal, 'entryId'> | null {
  if (e.clientId) {
    const usable = w.projects.filter((p) => p.clientId === e.clientId && usableProject(w, p));
    return usable.length === 1 ? { projectId: usable[0]!.id, source: 'peluClient' } : null;
  }
  const title = (e.description ?? '').trim().toLowerCase();
  if (!title || title === 'meeting') return null;
  const counts = new Map<string, number>();
  for (const x of w.entries)
    if (x !== e && x.id.startsWith('pelu-') && x.projectId && usableProject(w, projectOf(w, x.projectId)) && (x.description ?? '').trim().toLowerCase() === title)
      counts.set(x.projectId, (counts.get(x.projectId) ?? 0) + 1);
  const ranked = [...counts.entries()].sort((a, b) => b[1] - a[1]);
  if (!ranked.length || (ranked[1] && ranked[1][1] === ranked[0]![1])) return null;
  return { projectId: ranked[0]![0], source: 'earlierTitle' };
}

const openUnassigned = (w: World) => w.entries.filter((e) => !e.projectId && !w.ignored.has(e.id));

export function meetingProposals(w: World): MeetingProposal[] {
  return openUnassigned(w).flatMap((e) => {
    const p = meetingProposal(w, e);
    return p ? [{ entryId: e.id, projectId: p.projectId, source: p.source }] : [];
  });
}


function localDay(ms: number): string {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

export function dayReview(w: World, offset: unknown): DayReview {
  const t = dayTimeline(w, offset);
  const dayStart = Date.parse(t.dayStart);
  const dayEnd = Date.parse(t.dayEnd);
  const now = w.now();
  const naming = (projectId: string | null) => {
    const p = projectOf(w, projectId);
    const c = p ? clientOf(w, p.clientId) : null;
    return { projectId: p?.id ?? null, projectName: p?.name ?? null, clientId: c?.id ?? null, clientName: c?.name ?? null };
  };
  const learning = w.settings.nudge.learnAppProjects;
  const learned = w.runtime.recentProjectIds.find((id) => usableProject(w, projectOf(w, id))) ?? null;
  const ranges = t.captureEnabled && t.segments.length
    ? t.segments.map((s) => ({ start: Date.parse(s.start), end: Date.parse(s.end), app: s.topApps[0] ?? null }))
    : t.gaps.map((g) => ({ start: Date.parse(g.start), end: Date.parse(g.end), app: null as string | null }));
  const proposals: DayProposal[] = [];
  for (const r of ranges) {
    if (r.end - r.start < 15 * MINUTE || r.end > now) continue;
    const source = r.app ? (learning && learned ? 'learnedApp' : 'dominantApp') : 'neutral';
    proposals.push({
      key: `range-${Math.floor(r.start / MINUTE)}`, kind: r.app ? 'activity' : 'gap', source, start: iso(r.start), end: iso(r.end),
      durationMinutes: Math.floor((r.end - r.start) / MINUTE), ...naming(source === 'learnedApp' ? learned : null),
      description: r.app, appName: r.app, entryId: null, invoiced: false,
    });
  }
  for (const e of openUnassigned(w)) {
    if (e.end === null || e.start < dayStart || e.start >= dayEnd) continue;
    const m = meetingProposal(w, e);
    proposals.push({
      key: `meeting-${e.id.toLowerCase()}`, kind: 'meeting', source: m?.source ?? 'neutral', start: iso(e.start), end: iso(e.end),
      durationMinutes: minutesOf(w, e), ...naming(m?.projectId ?? null), description: e.description, appName: null, entryId: e.id,
      invoiced: e.zgInvoiceRef !== null,
    });
  }
  const day = localDay(dayStart);
  const dismissed = w.dismissed.get(day) ?? new Set<string>();
  const kept = proposals.filter((p) => !dismissed.has(p.key)).sort((a, b) => Date.parse(a.start) - Date.parse(b.start));
  return { dayOffset: t.dayOffset, dayStart: t.dayStart, day, proposals: kept, dismissedCount: dismissed.size, captureEnabled: t.captureEnabled };
}

// ----- report -----

function kpis(w: World, entries: DemoEntry[]) {
  let totalMinutes = 0, billableMinutes = 0;
  const money = new Map<string, number>();
  for (const e of entries) {
    if (!entryClient(w, e)) continue;
    const m = minutesOf(w, e);
    totalMinutes += m;
    if (e.billable) billableMinutes += m;
    const cur = currencyOf(w, e);
    money.set(cur, (money.get(cur) ?? 0) + earningsOf(w, e));
  }
  const earnings = [...money.entries()].sort(([a], [b]) => a.localeCompare(b)).map(([code, amount]) => ({ code, amount }));
  return {
    totalMinutes, billableMinutes, earningsByCurrency: earnings, billableShare: totalMinutes ? billableMinutes / totalMinutes : 0,
    effectiveRate: earnings.length === 1 && totalMinutes ? earnings[0]!.amount / (totalMinutes / 60) : null,
  };
}

function bucketStart(w: World, ms: number, g: string): number {
  const d = new Date(localMidnight(ms));
  if (g === 'week') return weekStart(w, ms);
  if (g === 'month') return new Date(d.getFullYear(), d.getMonth(), 1).getTime();
  return d.getTime();
}

function nextBucket(ms: number, g: string): number {
  const d = new Date(ms);
  if (g === 'week') return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 7).getTime();
  if (g === 'month') return new Date(d.getFullYear(), d.getMonth() + 1, 1).getTime();
  return new Date(d.getFullYear(), d.getMonth(), d.getDate() + 1).getTime();
}

const spanEnd = (w: World, e: DemoEntry) => (e.isRunning ? w.now() : e.start + e.durationMinutes * MINUTE);

const granularityOf = (query: Record<string, unknown>): ReportQuery['granularity'] =>
  query.granularity === 'day' || query.granularity === 'week' || query.granularity === 'month' ? query.granularity : null;

// The query as the native side echoes it: every key, the absent ones null.
function echoedQuery(query: Record<string, unknown>, period: ReportQuery['period']): ReportQuery {
  const text = (v: unknown) => (typeof v === 'string' ? v : null);
  return {
    period, customStart: text(query.customStart), customEnd: text(query.customEnd), compareStart: text(query.compareStart),
    compareEnd: text(query.compareEnd), granularity: granularityOf(query), clientId: text(query.clientId),
  };
}

export function report(w: World, query: Record<string, unknown>): Report {
  const period = PERIODS.find((p) => p === query.period) ?? 'thisMonth';
  const range: Range = periodRange(w, period, query.customStart as string | null, query.customEnd as string | null);
  const wanted = typeof query.clientId === 'string' && query.clientId ? query.clientId.toLowerCase() : null;
  const pick = (r: Range) => w.entries.filter((e) => inRange(r, e.start) && (!wanted || (entryClient(w, e)?.id.toLowerCase() ?? '') === wanted));
  const entries = pick(range);
  const prev = previousRange(w, period, query);

  const clients = new Map<string, { id: string; name: string; currencyCode: string; billableMinutes: number; internalMinutes: number; totalMinutes: number; earnings: number; projects: Map<string, { id: string; name: string; billableMinutes: number; internalMinutes: number; totalMinutes: number; earnings: number }> }>();
  for (const e of entries) {
    const c = entryClient(w, e);
    if (!c) continue;
    const row = clients.get(c.id) ?? { id: c.id, name: c.name, currencyCode: c.currencyCode ?? 'EUR', billableMinutes: 0, internalMinutes: 0, totalMinutes: 0, earnings: 0, projects: new Map() };
    clients.set(c.id, row);
    const p = projectOf(w, e.projectId);
    const pid = p ? p.id : `none:${c.id}`;
    const prow = row.projects.get(pid) ?? { id: pid, name: p ? p.name : tr(w, 'Ohne Projekt', 'No project'), billableMinutes: 0, internalMinutes: 0, totalMinutes: 0, earnings: 0 };
    row.projects.set(pid, prow);
    const m = minutesOf(w, e);
    const money = earningsOf(w, e);
    for (const r of [row, prow]) {
      r.totalMinutes += m;
      if (e.billable) r.billableMinutes += m;
      else r.internalMinutes += m;
      r.earnings += money;
    }
  }

  const granularity = granularityOf(query) ?? (period === 'thisYear' ? 'week' : period === 'allTime' ? 'month' : 'day');
  const withClient = entries.filter((e) => entryClient(w, e));
  const earliest = withClient.length ? Math.min(...withClient.map((e) => e.start)) : w.now();
  const buckets: { start: string; billableMinutes: number; internalMinutes: number; totalMinutes: number; isWeekend: boolean }[] = [];
  let b = bucketStart(w, range.start ?? earliest, granularity);
  const last = range.end ?? w.now();
  while (b < last && buckets.length < 1200) {
    const next = nextBucket(b, granularity);
    let billable = 0, other = 0;
    for (const e of withClient) {
      const overlap = Math.max(0, Math.min(next, spanEnd(w, e)) - Math.max(b, e.start)) / MINUTE;
      if (e.billable) billable += overlap;
      else other += overlap;
    }
    const day = new Date(b).getDay();
    buckets.push({ start: iso(b), billableMinutes: Math.round(billable), internalMinutes: Math.round(other), totalMinutes: Math.round(billable + other), isWeekend: granularity === 'day' && (day === 0 || day === 6) });
    b = next;
  }
  const filled = buckets.filter((x) => x.totalMinutes > 0);
  const rhythm = Array.from({ length: 7 }, () => Array.from({ length: 24 }, () => 0));
  for (const e of withClient) {
    let s = e.start;
    const end = spanEnd(w, e);
    while (s < end) {
      const d = new Date(s);
      const hourEnd = new Date(d.getFullYear(), d.getMonth(), d.getDate(), d.getHours() + 1).getTime();
      const piece = Math.min(end, hourEnd) - s;
      rhythm[(d.getDay() + 6) % 7]![d.getHours()]! += piece / MINUTE;
      s += piece;
    }
  }

  const now = w.now();
  const today = new Date(now);
  const budgets = w.projects.filter((p) => p.budgetType && (p.budgetAmount ?? 0) > 0).map((p): ReportBudgetRow => {
    const monthly = p.budgetPeriod === 'monthly';
    const monthStart = new Date(today.getFullYear(), today.getMonth(), 1).getTime();
    const own = w.entries.filter((e) => e.projectId === p.id && e.billable && (!monthly || e.start >= monthStart));
    const amount = (e: DemoEntry) => (p.budgetType === 'hours' ? minutesOf(w, e) : earningsOf(w, e));
    const consumed = own.reduce((s, e) => s + amount(e), 0);
    const limit = p.budgetType === 'hours' ? p.budgetAmount! * 60 : p.budgetAmount!;
    const fraction = consumed / limit;
    const dailyAverage = own.filter((e) => e.start >= now - 14 * DAY).reduce((s, e) => s + amount(e), 0) / 14;
    const remaining = limit - consumed;
    const days = new Date(today.getFullYear(), today.getMonth() + 1, 0).getDate();
    const c = clientOf(w, p.clientId);
    return {
      projectId: p.id, projectName: p.name, clientName: c?.name ?? '', currencyCode: c?.currencyCode ?? 'EUR', budgetType: p.budgetType === 'hours' ? 'hours' : 'money',
      consumed, limit, fraction, paceFraction: monthly ? today.getDate() / days : null,
      state: fraction > 1 ? 'over' : fraction >= 0.85 ? 'tight' : 'onTrack',
      runway: remaining > 0 && dailyAverage > 0 ? iso(now + (remaining / dailyAverage) * DAY) : null, dailyAverage,
    };
  });

  const open = w.entries.filter((e) => e.billable && !e.isRunning && entryClient(w, e) && !e.zgInvoiceRef && (!wanted || entryClient(w, e)!.id.toLowerCase() === wanted));
  const byCurrency = new Map<string, number>();
  const aging = { under30: 0, days30to60: 0, over60: 0 };
  const perClient = new Map<string, { clientId: string; openMinutes: number; currencyCode: string; amount: number; oldestStart: number; under30: number; days30to60: number; over60: number }>();
  for (const e of open) {
    const amount = earningsOf(w, e);
    const cur = currencyOf(w, e);
    byCurrency.set(cur, (byCurrency.get(cur) ?? 0) + amount);
    const age = (now - e.start) / DAY;
    const bucket = age < 30 ? 'under30' : age < 60 ? 'days30to60' : 'over60';
    aging[bucket] += amount;
    const c = entryClient(w, e)!;
    const row = perClient.get(c.id) ?? { clientId: c.id, openMinutes: 0, currencyCode: cur, amount: 0, oldestStart: e.start, under30: 0, days30to60: 0, over60: 0 };
    row.openMinutes += minutesOf(w, e);
    row.amount += amount;
    row.oldestStart = Math.min(row.oldestStart, e.start);
    row[bucket] += amount;
    perClient.set(c.id, row);
  }
  const yearStart = new Date(today.getFullYear(), 0, 1).getTime();
  const invoiced = new Map<string, number>();
  for (const e of w.entries)
    if (e.zgInvoiceRef && e.billable && entryClient(w, e) && e.start >= yearStart)
      invoiced.set(currencyOf(w, e), (invoiced.get(currencyOf(w, e)) ?? 0) + earningsOf(w, e));
  const byCode = <T,>(m: Map<string, T>) => [...m.entries()].sort(([a], [b2]) => a.localeCompare(b2));
  const currencies = byCode(byCurrency);

  return {
    query: echoedQuery(query, period), range: { start: range.start === null ? null : iso(range.start), end: range.end === null ? null : iso(range.end) },
    kpis: kpis(w, entries), previousKpis: prev ? kpis(w, pick(prev)) : null,
    clients: [...clients.values()].sort((a, b2) => b2.earnings - a.earnings).map((c) => ({ ...c, projects: [...c.projects.values()].sort((a, b2) => b2.totalMinutes - a.totalMinutes) })),
    timeline: { granularity, buckets, averageMinutes: filled.length ? Math.round(filled.reduce((s, x) => s + x.totalMinutes, 0) / filled.length) : 0 },
    rhythm: rhythm.map((row) => row.map(Math.round)), budgets,
    openItems: {
      openMinutes: open.reduce((s, e) => s + minutesOf(w, e), 0), totalsByCurrency: currencies.map(([code, amount]) => ({ code, amount })),
      oldestDays: open.length ? Math.floor((now - Math.min(...open.map((e) => e.start))) / DAY) : 0,
      aging: currencies.length === 1 ? { currencyCode: currencies[0]![0], ...aging } : null,
    },
    invoicedThisYear: byCode(invoiced).filter(([, amount]) => amount > 0).map(([code, amount]) => ({ code, amount })),
    openByClient: [...perClient.values()].sort((a, b2) => b2.amount - a.amount).map((r) => ({ ...r, oldestStart: iso(r.oldestStart) })),
  };
}
