// Exports and billing shared by the reports and the clients pages: the saved-file toast, the
// timesheet of a client's open time, the invoicing application's link and the bill menu.
// An export reports how it ended, so a page can show it running and the tests can follow it.
import { commands } from '../../bridge/commands';
import type { Client, ReportQuery } from '../../bridge/types';
import { dialogs } from '../../kit/layers/dialogService.svelte';
import { uiText } from '../../kit/i18n/locale.svelte';
import { localDate, toIso } from '../../kit/i18n/dates';
import type { MenuEntry } from '../../kit/layers/menuModel';
import { runAction } from './window.svelte';

export type ExportOutcome = 'saved' | 'cancelled' | 'failed';

/** "Saved: path" with "Show in folder"; a cancelled save dialog (null path) shows nothing. */
export function savedFileToast(path: string | null | undefined): void {
  if (!path) return;
  dialogs.toast(() => uiText('main.berichte.exported', path), {
    undoLabel: () => uiText('main.berichte.exported.reveal'),
    undo: () => void commands.revealPath(path).catch(() => undefined),
  });
}

/** Runs one export through the common action runner and hands its path to the toast. */
export async function runExport(action: () => Promise<{ path: string | null } | null>): Promise<ExportOutcome> {
  let path: string | null = null;
  const ok = await runAction(async () => {
    path = (await action())?.path ?? null;
  });
  if (!ok) return 'failed';
  savedFileToast(path);
  return path ? 'saved' : 'cancelled';
}

/** The query of a client's open time: from the local date of its oldest open start to today. */
export function openTimesheetQuery(oldestStart: string, now: number): ReportQuery {
  return {
    period: 'custom',
    customStart: toIso(localDate(Date.parse(oldestStart))),
    customEnd: toIso(localDate(now)),
    compareStart: null,
    compareEnd: null,
    granularity: null,
    clientId: null,
  };
}

export const exportOpenTimesheet = (clientId: string, oldestStart: string, now = Date.now()) =>
  runExport(() => commands.exportTimesheetPdf(clientId, openTimesheetQuery(oldestStart, now)));

const ORG_KEY = /^[A-Za-z0-9_-]{1,64}$/;

/** The invoicing application's link for a client: its organisation key, else its id. */
export function billingLink(client: Pick<Client, 'id'> & { zgOrgId?: unknown }): string {
  const key = typeof client.zgOrgId === 'string' && client.zgOrgId ? client.zgOrgId : client.id.toLowerCase();
  return ORG_KEY.test(key) ? `ranvo://bill?org=${key}` : 'ranvo://open';
}

/** The bill menu: billing in the invoicing application when it is installed, then the export. */
export function billMenu(link: string, ranvoInstalled: boolean, exportOpen: () => void, disabled: boolean): MenuEntry[] {
  const entries: MenuEntry[] = [];
  if (ranvoInstalled)
    entries.push({ type: 'item', label: uiText('main.berichte.billInRanvo'), action: () => void runAction(() => commands.openExternal(link)) });
  entries.push({ type: 'item', label: uiText('reports.timesheet.export'), disabled, action: exportOpen });
  return entries;
}
