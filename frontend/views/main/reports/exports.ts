// The reports page's exports: the timesheet of a report client and the CSV of the period; the
// toast, the open-time timesheet and the bill menu are shared with the clients page.
import { commands } from '../../../bridge/commands';
import { runExport } from '../billing';
import type { ReportQuery } from './report';

export const exportTimesheet = (clientId: string, query: ReportQuery) => runExport(() => commands.exportTimesheetPdf(clientId, query));
export const exportCsv = (query: ReportQuery) => runExport(() => commands.exportReportCsv(query));
