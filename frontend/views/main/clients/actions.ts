// The archive, delete and restore flows of clients and projects and a client's bill menu. Each
// flow returns whether it changed something, so a page can move on.
import { commands, errorText } from '../../../bridge/commands';
import type { Client, Project } from '../../../bridge/types';
import type { MenuEntry } from '../../../kit/layers/menuModel';
import { dialogs } from '../../../kit/layers/dialogService.svelte';
import { uiText } from '../../../kit/i18n/locale.svelte';
import { runAction } from '../window.svelte';
import { billMenu, billingLink, exportOpenTimesheet } from '../billing';
import { clientName, planTexts, projectName, type DeletePlan } from './clientsModel';

async function run<T>(action: () => Promise<T>): Promise<{ ok: true; value: T } | { ok: false }> {
  let value: T | undefined;
  const ok = await runAction(async () => {
    value = await action();
  });
  return ok ? { ok: true, value: value as T } : { ok: false };
}

export async function archiveProject(project: Project): Promise<boolean> {
  const result = await run(() => commands.deleteProject(project.id));
  if (!result.ok) return false;
  const name = projectName(project);
  dialogs.toast(() => uiText(result.value === 'archived' ? 'main.kunden.archived.project' : 'main.kunden.removed.project', name));
  return true;
}

export async function deleteProject(project: Project): Promise<boolean> {
  let plan: DeletePlan;
  try {
    plan = await commands.projectDeletePlan(project.id);
  } catch (error) {
    dialogs.toast(errorText(error));
    return false;
  }
  if (plan.running) {
    dialogs.toast(() => uiText('main.projects.delete.running'));
    return false;
  }
  const name = projectName(project);
  const texts = planTexts(plan, name);
  const ok = await dialogs.confirm({
    tone: 'destructive',
    title: texts.title,
    message: texts.message,
    confirmLabel: texts.confirm,
    cancelLabel: uiText('common.cancel'),
  });
  if (!ok) return false;
  const result = await run(() => commands.deleteProjectAndEntries(project.id));
  if (!result.ok) return false;
  dialogs.toast(() => uiText(result.value === 'archived' ? 'main.kunden.deleted.archived' : 'main.kunden.deleted.project', name));
  return true;
}

export async function archiveClient(client: Client, activeProjectCount: number): Promise<boolean> {
  const name = clientName(client);
  const ok = await dialogs.confirm({
    tone: 'consequence',
    title: uiText('main.kunden.archiveClient.title', name),
    message: uiText(activeProjectCount === 1 ? 'main.kunden.archiveClient.message.one' : 'main.kunden.archiveClient.message.other', activeProjectCount),
    confirmLabel: uiText('main.kunden.archiveClient.confirm'),
    cancelLabel: uiText('common.cancel'),
  });
  if (!ok) return false;
  const result = await run(() => commands.deleteClient(client.id));
  if (!result.ok) return false;
  dialogs.toast(() => uiText(result.value === 'archived' ? 'main.kunden.archived.client' : 'main.kunden.removed.client', name));
  return true;
}

export async function deleteClientForGood(client: Client): Promise<boolean> {
  const name = clientName(client);
  const ok = await dialogs.confirm({
    tone: 'destructive',
    title: uiText('main.kunden.deleteClient.title', name),
    message: uiText('main.kunden.deleteClient.message'),
    confirmLabel: uiText('main.kunden.deleteClient.confirm'),
    cancelLabel: uiText('common.cancel'),
  });
  if (!ok) return false;
  const result = await run(() => commands.permanentlyDeleteClient(client.id));
  if (!result.ok) return false;
  dialogs.toast(() => uiText('main.kunden.deleted.client', name));
  return true;
}

export async function restore(kind: 'client' | 'project', item: Client | Project): Promise<boolean> {
  const result = await run(() => (kind === 'client' ? commands.restoreClient(item.id) : commands.restoreProject(item.id)));
  if (!result.ok) return false;
  dialogs.toast(() => uiText('main.kunden.restored', kind === 'client' ? clientName(item as Client) : projectName(item as Project)));
  return true;
}

/** A client's bill menu: billing in the invoicing application, then its open time's timesheet. */
export function clientBillMenu(client: Client, oldestStart: string | null, ranvoInstalled: boolean): MenuEntry[] {
  return billMenu(billingLink(client), ranvoInstalled, () => {
    if (oldestStart) void exportOpenTimesheet(client.id, oldestStart);
  }, !oldestStart);
}
