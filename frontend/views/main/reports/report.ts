// The report as `get_report` answers it: the records come from the native side's types.
import type { ReportTimeline, ReportBudgetRow } from '../../../bridge/types';

export type {
  AgingTotals, CurrencyAmount, OpenClientRow, OpenItems, Report, ReportBudgetRow, ReportClientRow, ReportKpis,
  ReportProjectRow, ReportTimeline, TimelineBucket,
} from '../../../bridge/types';

export type Granularity = ReportTimeline['granularity'];
export type BudgetState = ReportBudgetRow['state'];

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
