// The report as `get_report` answers it, in the fields the reports page reads.

export interface CurrencyAmount {
  code: string;
  amount: number;
}

export interface ReportKpis {
  totalMinutes: number;
  billableMinutes: number;
  earningsByCurrency: CurrencyAmount[];
  billableShare: number;
  effectiveRate: number | null;
}

export interface ReportProjectRow {
  id: string;
  name: string;
  totalMinutes: number;
  billableMinutes: number;
  earnings: number;
}

export interface ReportClientRow extends ReportProjectRow {
  currencyCode: string;
  projects: ReportProjectRow[];
}

export interface TimelineBucket {
  start: string;
  billableMinutes: number;
  internalMinutes: number;
  isWeekend: boolean;
}

export type Granularity = 'day' | 'week' | 'month';

export interface ReportTimeline {
  granularity: Granularity;
  buckets: TimelineBucket[];
  averageMinutes: number;
}

export type BudgetState = 'onTrack' | 'tight' | 'over';

export interface ReportBudgetRow {
  projectId: string;
  projectName: string;
  clientName: string | null;
  currencyCode: string;
  budgetType: 'hours' | 'money';
  consumed: number;
  limit: number;
  state: BudgetState;
  runway: string | null;
  dailyAverage: number;
}

export interface OpenClientRow {
  clientId: string;
  openMinutes: number;
  currencyCode: string;
  amount: number;
  oldestStart: string;
  under30: number;
  days30to60: number;
  over60: number;
}

export interface Report {
  kpis: ReportKpis;
  previousKpis: ReportKpis | null;
  clients: ReportClientRow[];
  timeline: ReportTimeline;
  rhythm: number[][];
  budgets: ReportBudgetRow[];
  openByClient: OpenClientRow[];
  invoicedThisYear: CurrencyAmount[];
}

export interface ReportQuery {
  period: 'custom';
  customStart: string;
  customEnd: string;
  compareStart: string | null;
  compareEnd: string | null;
  granularity: Granularity;
  clientId: string | null;
  [key: string]: unknown;
}
