// The reports page's state: tab, range, client filter, the last report and its loading, the
// custom range popover and the export that runs. Made anew each time the page is shown.
import { commands } from '../../../bridge/commands';
import {
  initialRange, rangeForUnit, reportQuery, type ReportRange, type ReportTab, type UnitValue,
} from './reportModel';
import type { PlainDate } from '../../../kit/i18n/dates';
import type { Report, ReportQuery } from './report';
import type { ExportOutcome } from '../billing';

export type ReportLoader = (query: ReportQuery) => Promise<Report>;

export const loadReport: ReportLoader = (query) => commands.getReport(query);

export class ReportsState {
  tab = $state<ReportTab>('zeitraum');
  range = $state.raw<ReportRange>({ kind: 'custom', start: '2026-01-01', end: '2026-01-01' });
  clientId = $state('');
  report = $state.raw<Report | null>(null);
  failed = $state(false);
  customOpen = $state(false);
  /** The export that runs (its menu shows busy), and how the last one ended. */
  exporting = $state<string | null>(null);
  lastExport = $state<ExportOutcome | null>(null);

  readonly query = $derived(reportQuery(this.range, this.clientId));

  #load: ReportLoader;
  #request = 0;

  constructor(today: PlainDate, load: ReportLoader = loadReport) {
    this.range = initialRange(today);
    this.#load = load;
  }

  get tabLabelKey(): string {
    return this.tab === 'zeitraum' ? 'main.berichte.tab.period' : this.tab === 'abrechnung' ? 'main.berichte.tab.open' : 'main.berichte.tab.budgets';
  }

  /** Loads for the current query; only the latest request's answer counts. */
  async load(query: ReportQuery = this.query): Promise<void> {
    const no = ++this.#request;
    try {
      const report = await this.#load(query);
      if (no !== this.#request) return;
      this.report = report;
      this.failed = false;
    } catch (error) {
      if (no !== this.#request) return;
      console.warn('Berichte load failed', error);
      this.failed = true;
    }
  }

  setUnit(unit: UnitValue, today: PlainDate): void {
    this.range = rangeForUnit(this.range, unit, today);
    this.customOpen = unit === 'custom';
  }

  async runExport(id: string, run: () => Promise<ExportOutcome>): Promise<void> {
    if (this.exporting) return;
    this.exporting = id;
    try {
      this.lastExport = await run();
    } finally {
      this.exporting = null;
    }
  }
}
