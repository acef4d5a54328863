// Decisions of the main window's sidebar that need no page: timer selection and the footer.
import type { BackupStatus } from '../../bridge/types';

// ArrowDown and ArrowUp move through the timers in order with wrap-around; from no selection
// down selects the first and up the last.
export function moveSelection(ids: readonly string[], selected: string | null, step: 1 | -1): string | null {
  if (ids.length === 0) return null;
  const at = selected === null ? -1 : ids.indexOf(selected);
  if (at < 0) return step === 1 ? ids[0]! : ids[ids.length - 1]!;
  return ids[(at + step + ids.length) % ids.length]!;
}

export type FooterLine =
  | { key: 'main.footer.local' }
  | { key: 'main.footer.backupToday'; at: Date }
  | { key: 'main.footer.backupOn'; at: Date };

function sameLocalDay(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

export function footerLine(backup: Pick<BackupStatus, 'lastBackupAt'> | null | undefined, now: number): FooterLine {
  const iso = backup?.lastBackupAt;
  if (!iso) return { key: 'main.footer.local' };
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return { key: 'main.footer.local' };
  return sameLocalDay(at, new Date(now)) ? { key: 'main.footer.backupToday', at } : { key: 'main.footer.backupOn', at };
}
