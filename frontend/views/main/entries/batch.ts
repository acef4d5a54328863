// The batch actions over the selected rows: each target changed one after the other, failures
// counted, one toast at the end.
import type { CommandApi } from '../../../bridge/commands';
import type { Catalog } from '../../../bridge/types';
import { batchToast, billableTarget, movable, splitTargets, updateFrom, type Row } from './entriesModel';

export type BatchCommands = Pick<CommandApi, 'assignEntry' | 'updateEntry'>;

async function each(targets: readonly Row[], change: (row: Row) => Promise<unknown>): Promise<{ changed: number; failed: number }> {
  let changed = 0;
  let failed = 0;
  for (const row of targets) {
    try {
      await change(row);
      changed += 1;
    } catch {
      failed += 1;
    }
  }
  return { changed, failed };
}

export async function moveToProject(api: BatchCommands, rows: readonly Row[], projectId: string, catalog: Catalog | null, now: number): Promise<string> {
  const { targets, skipped } = splitTargets(rows, movable);
  const clientId = catalog?.projects.find((p) => p.id === projectId)?.clientId ?? '';
  const { changed, failed } = await each(targets, (row) =>
    row.projectId === null ? api.assignEntry(row.id, projectId) : api.updateEntry(row.id, updateFrom(row, { projectId, clientId }, now)),
  );
  return batchToast('main.batch.project.done', changed, skipped, failed);
}

export async function setBillable(api: BatchCommands, rows: readonly Row[], on: boolean, now: number): Promise<string> {
  const { targets, skipped } = splitTargets(rows, billableTarget(on));
  const { changed, failed } = await each(targets, (row) => api.updateEntry(row.id, updateFrom(row, { billable: on }, now)));
  return batchToast('main.batch.billable.done', changed, skipped, failed);
}
