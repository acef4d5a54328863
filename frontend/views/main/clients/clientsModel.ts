// The Clients & projects page's decisions apart from the DOM: the lists and their chips, the
// drafts and the inputs they send, budgets, the deletion plan's texts and dates.
import type { Catalog, Client, ClientInput, Project, ProjectInput } from '../../../bridge/types';
import { durationHM, money } from '../../../kit/i18n/format';
import { languageTag, uiText } from '../../../kit/i18n/locale.svelte';
import { CURRENCIES } from '../settings/billingOptions';
import { isInternalClient } from '../../entry/picker/projectOptions';
export { budgetMeter, budgetNumbers, budgetStateText, meterWidths, type MeterPart, type MeterPattern } from '../meter';

export type BudgetState = 'onTrack' | 'tight' | 'over';

export interface BudgetRow {
  projectId: string;
  currencyCode: string | null;
  budgetType: 'hours' | 'money' | string;
  consumed: number;
  limit: number;
  state: BudgetState | string;
}

export interface OpenRow {
  clientId: string;
  amount: number;
  currencyCode: string | null;
  oldestStart: string | null;
  openMinutes?: number;
}

export interface Figures {
  minutes: ReadonlyMap<string, number>;
  budgets: ReadonlyMap<string, BudgetRow>;
  open: ReadonlyMap<string, OpenRow>;
}

export const EMPTY_FIGURES: Figures = { minutes: new Map(), budgets: new Map(), open: new Map() };

interface ReportLike {
  clients?: { id: string; totalMinutes: number; projects?: { id: string; totalMinutes: number }[] }[];
  budgets?: BudgetRow[];
  openByClient?: OpenRow[];
}

export const MONTH_QUERY = {
  period: 'thisMonth', customStart: null, customEnd: null, compareStart: null, compareEnd: null, granularity: null, clientId: null,
} as const;

/** The three maps of this month's figures from one report. */
export function figuresFrom(report: unknown): Figures {
  const r = (report ?? {}) as ReportLike;
  const minutes = new Map<string, number>();
  for (const c of r.clients ?? []) {
    minutes.set(c.id, c.totalMinutes ?? 0);
    for (const p of c.projects ?? []) minutes.set(p.id, p.totalMinutes ?? 0);
  }
  return {
    minutes,
    budgets: new Map((r.budgets ?? []).map((b) => [b.projectId, b])),
    open: new Map((r.openByClient ?? []).map((o) => [o.clientId, o])),
  };
}

const collator = new Intl.Collator(undefined, { sensitivity: 'base' });
export const byName = (a: { name?: string | null }, b: { name?: string | null }) => collator.compare(a.name ?? '', b.name ?? '');

export const clientName = (c: Pick<Client, 'name'> | null | undefined) => (c?.name ?? '').trim() || uiText('client.unknown');
export const projectName = (p: Pick<Project, 'name'> | null | undefined) => (p?.name ?? '').trim() || uiText('project.unknown');

export function activeClients(catalog: Catalog | null): Client[] {
  return (catalog?.clients ?? []).filter((c) => c.isActive).sort(byName);
}

/** The active clients in the list's order: the internal client after all others. */
export function listedClients(catalog: Catalog | null): Client[] {
  const clients = activeClients(catalog);
  return [...clients.filter((c) => !isInternalClient(c.id)), ...clients.filter((c) => isInternalClient(c.id))];
}

export function activeProjectsOf(catalog: Catalog | null, clientId: string): Project[] {
  return (catalog?.projects ?? []).filter((p) => p.isActive && p.clientId === clientId).sort(byName);
}

export function budgetState(figures: Figures, projectId: string): BudgetState {
  const s = figures.budgets.get(projectId)?.state;
  return s === 'tight' || s === 'over' ? s : 'onTrack';
}

export function openAmount(figures: Figures, clientId: string): number {
  return figures.open.get(clientId)?.amount ?? 0;
}

export function overCount(catalog: Catalog | null, figures: Figures, clientId: string): number {
  return activeProjectsOf(catalog, clientId).filter((p) => budgetState(figures, p.id) === 'over').length;
}

export type ListChip = 'active' | 'open' | 'budget' | 'archived';
export const LIST_CHIPS: readonly ListChip[] = ['active', 'open', 'budget', 'archived'];

export function listChip(value: unknown): ListChip {
  return (LIST_CHIPS as readonly unknown[]).includes(value) ? (value as ListChip) : 'active';
}

export type ListRow =
  | { kind: 'client'; key: string; client: Client; projectCount: number }
  | { kind: 'project'; key: string; project: Project; client: Client };

export type ArchiveRow =
  | { kind: 'client'; key: string; name: string; client: Client }
  | { kind: 'project'; key: string; name: string; project: Project; client: Client | null };

const contains = (text: string | null | undefined, needle: string) => (text ?? '').toLowerCase().includes(needle);
const hasBudgetTrouble = (catalog: Catalog | null, figures: Figures, clientId: string) =>
  activeProjectsOf(catalog, clientId).some((p) => budgetState(figures, p.id) !== 'onTrack');

export function listRows(catalog: Catalog | null, figures: Figures, chip: ListChip, search: string): ListRow[] {
  const needle = search.trim().toLowerCase();
  const rows: ListRow[] = [];
  for (const client of listedClients(catalog)) {
    if (chip === 'open' && !(openAmount(figures, client.id) > 0)) continue;
    if (chip === 'budget' && !hasBudgetTrouble(catalog, figures, client.id)) continue;
    const projects = activeProjectsOf(catalog, client.id);
    const matches = needle === '' || contains(client.name, needle);
    const shown = matches ? projects : projects.filter((p) => contains(p.name, needle));
    if (!matches && shown.length === 0) continue;
    rows.push({ kind: 'client', key: `c:${client.id}`, client, projectCount: projects.length });
    for (const project of shown) rows.push({ kind: 'project', key: `p:${project.id}`, project, client });
  }
  return rows;
}

export function archiveRows(catalog: Catalog | null, search: string): ArchiveRow[] {
  const needle = search.trim().toLowerCase();
  const clients = catalog?.clients ?? [];
  const byId = new Map(clients.map((c) => [c.id, c]));
  const rows: ArchiveRow[] = [
    ...clients.filter((c) => !c.isActive).map((c): ArchiveRow => ({ kind: 'client', key: `c:${c.id}`, name: c.name ?? '', client: c })),
    ...(catalog?.projects ?? [])
      .filter((p) => !p.isActive)
      .map((p): ArchiveRow => ({ kind: 'project', key: `p:${p.id}`, name: p.name ?? '', project: p, client: byId.get(p.clientId) ?? null })),
  ];
  return rows
    .filter((r) => needle === '' || contains(r.name, needle) || (r.kind === 'project' && contains(r.client?.name, needle)))
    .sort(byName);
}

export function chipCounts(catalog: Catalog | null, figures: Figures): Record<ListChip, number> {
  const clients = activeClients(catalog);
  return {
    active: clients.filter((c) => !isInternalClient(c.id)).length,
    open: clients.filter((c) => openAmount(figures, c.id) > 0).length,
    budget: clients.filter((c) => hasBudgetTrouble(catalog, figures, c.id)).length,
    archived: archiveRows(catalog, '').length,
  };
}

/** Whether the list shows its empty state: no active client besides the internal one. */
export function listEmpty(catalog: Catalog | null): boolean {
  return !activeClients(catalog).some((c) => !isInternalClient(c.id));
}

export interface PagerInfo {
  index: number;
  total: number;
  prev: string | null;
  next: string | null;
}

export function pagerOf(ids: readonly string[], id: string): PagerInfo | null {
  const at = ids.indexOf(id);
  if (at < 0) return null;
  return { index: at + 1, total: ids.length, prev: ids[at - 1] ?? null, next: ids[at + 1] ?? null };
}

// ----- drafts and inputs -----

export const DEFAULT_COLOUR = '#A6A8C4';
export const SWATCHES = ['#5B8DEF', '#A77BDC', '#E8789A', '#4FB6C9', '#A68A64', '#9AA6B2', '#A6A8C4'] as const;

export function swatchesFor(own: string | null | undefined): string[] {
  const list: string[] = [...SWATCHES];
  const up = (own ?? '').toUpperCase();
  if (up && !list.includes(up)) list.push(up);
  return list;
}

export interface ClientDraft {
  name: string;
  hourlyRate: number;
  color: string;
  currencyCode: string;
  roundingIncrement: number;
  roundingMode: string;
}

export function clientDraft(client: Client | null, appCurrency: string): ClientDraft {
  if (!client) return { name: '', hourlyRate: 0, color: DEFAULT_COLOUR, currencyCode: appCurrency, roundingIncrement: 0, roundingMode: 'nearest' };
  return {
    name: client.name ?? '',
    hourlyRate: client.hourlyRate ?? 0,
    color: client.color || DEFAULT_COLOUR,
    currencyCode: client.currencyCode || appCurrency,
    roundingIncrement: Number(client.roundingIncrementMinutes ?? 0) || 0,
    roundingMode: (client.roundingMode as string | null) ?? 'nearest',
  };
}

export function clientInput(d: ClientDraft): ClientInput {
  return {
    name: d.name.trim(),
    hourlyRate: Math.max(0, d.hourlyRate),
    color: d.color,
    currencyCode: d.currencyCode,
    roundingIncrementMinutes: d.roundingIncrement,
    roundingMode: d.roundingIncrement > 1 ? (d.roundingMode as ClientInput['roundingMode']) : null,
  };
}

export interface ProjectDraft {
  clientId: string;
  name: string;
  description: string;
  hourlyRate: number;
  billableDefault: boolean;
  roundingIncrement: number;
  roundingMode: string;
  budgetType: '' | 'hours' | 'money';
  budgetAmount: number;
  budgetPeriod: string;
}

export function projectDraft(project: Project | null, clientId = ''): ProjectDraft {
  if (!project)
    return { clientId, name: '', description: '', hourlyRate: 0, billableDefault: true, roundingIncrement: 0, roundingMode: 'nearest', budgetType: '', budgetAmount: 0, budgetPeriod: 'monthly' };
  const type = project.budgetType;
  return {
    clientId: project.clientId ?? '',
    name: project.name ?? '',
    description: (project.projectDescription as string | null) ?? '',
    hourlyRate: project.hourlyRate ?? 0,
    billableDefault: project.billableDefault,
    roundingIncrement: Number(project.roundingIncrementMinutes ?? 0) || 0,
    roundingMode: (project.roundingMode as string | null) ?? 'nearest',
    budgetType: type === 'hours' || type === 'money' ? type : '',
    budgetAmount: Number(project.budgetAmount ?? 0) || 0,
    budgetPeriod: (project.budgetPeriod as string | null) ?? 'monthly',
  };
}

export function projectInput(d: ProjectDraft, withBudget = true): ProjectInput {
  const budget = withBudget && d.budgetType !== '';
  return {
    clientId: d.clientId,
    name: d.name.trim(),
    projectDescription: d.description === '' ? null : d.description,
    hourlyRate: Math.max(0, d.hourlyRate),
    billableDefault: d.billableDefault,
    roundingIncrementMinutes: d.roundingIncrement,
    roundingMode: d.roundingIncrement > 1 ? (d.roundingMode as ProjectInput['roundingMode']) : null,
    budgetType: budget ? (d.budgetType as ProjectInput['budgetType']) : null,
    budgetAmount: budget ? Math.max(0, d.budgetAmount) : 0,
    budgetPeriod: budget ? (d.budgetPeriod as ProjectInput['budgetPeriod']) : null,
  };
}

export const clientDraftValid = (d: ClientDraft) => d.name.trim() !== '';
export const projectDraftValid = (d: ProjectDraft) => d.name.trim() !== '' && d.clientId.trim() !== '';

// ----- money, budgets, meters -----

/** Currency options: the twelve codes, plus the current one at the end when it is not among them. */
export function currencyCodes(current: string | null | undefined): string[] {
  const list = [...CURRENCIES];
  if (current && !list.includes(current)) list.push(current);
  return list;
}

export function overByText(row: BudgetRow): string {
  const excess = Math.max(0, row.consumed - row.limit);
  return uiText('main.kunden.budget.overBy', row.budgetType === 'hours' ? durationText(excess) : money(excess, row.currencyCode));
}

/** "H:MM": hours without padding, minutes with two digits, floored, never negative. */
export function durationText(minutes: number): string {
  return durationHM(Number.isFinite(minutes) ? minutes : 0);
}

// ----- deleting a project -----

export interface DeletePlan {
  deleteCount: number;
  deleteMinutes: number;
  keepCount: number;
  running: boolean;
}

export type PlanKind = 'partial' | 'all' | 'empty';

export function planKind(plan: DeletePlan): PlanKind {
  if (plan.keepCount > 0) return 'partial';
  if (plan.deleteCount > 0) return 'all';
  return 'empty';
}

const form = (n: number) => (n === 1 ? 'one' : 'other');

export function planTexts(plan: DeletePlan, name: string): { title: string; message: string; confirm: string } {
  const kind = planKind(plan);
  const n = plan.deleteCount;
  const hm = durationText(plan.deleteMinutes);
  const title = uiText('main.kunden.delete.title', name);
  if (kind === 'empty') return { title, message: uiText('main.kunden.delete.empty'), confirm: uiText('main.kunden.delete.confirm.empty') };
  if (kind === 'all')
    return { title, message: uiText(`main.kunden.delete.all.${form(n)}`, n, hm), confirm: uiText(`main.kunden.delete.confirm.all.${form(n)}`, n) };
  return {
    title,
    message: `${uiText(`main.kunden.delete.partial.${form(n)}`, n, hm)} ${uiText(`main.kunden.delete.kept.${form(plan.keepCount)}`, plan.keepCount)}`,
    confirm: uiText(`main.kunden.delete.confirm.partial.${form(n)}`, n),
  };
}

// ----- dates in the UI formatting locale -----

export function monthLong(instant: number | string | Date): string {
  return new Intl.DateTimeFormat(languageTag(), { month: 'long' }).format(new Date(instant));
}

export function dayShortMonth(instant: number | string | Date): string {
  return new Intl.DateTimeFormat(languageTag(), { day: 'numeric', month: 'short' }).format(new Date(instant));
}
