// What the list and the footer say about a row: the group it sits in, its meta and the name
// of its Enter action.
import { kitText } from '../i18n/locale.svelte';
import type { PaletteGroup, PaletteItem } from './paletteModel';

export interface ShownRow {
  item: PaletteItem;
  group: PaletteGroup;
  index: number;
}

export function shownRows(groups: readonly PaletteGroup[]): ShownRow[] {
  const rows: ShownRow[] = [];
  for (const group of groups) for (const item of group.items) rows.push({ item, group, index: rows.length });
  return rows;
}

export function rowMeta(row: ShownRow, appName: (app: string) => string): string | undefined {
  if (row.group.app && row.item.startsInBackground) return kitText('palette.inBackground', { app: appName(row.group.app) });
  return row.item.meta;
}

export function enterLabel(row: ShownRow | null, appName: (app: string) => string): string {
  if (!row) return kitText('palette.open');
  if (row.item.enterLabel) return row.item.enterLabel;
  if (row.group.app) {
    const app = appName(row.group.app);
    return row.group.kind === 'command' ? kitText('palette.runIn', { app }) : kitText('palette.openIn', { app });
  }
  return kitText('palette.open');
}

export function groupHeading(group: PaletteGroup, appName: (app: string) => string): string {
  return group.app ? `${group.label} · ${appName(group.app)}` : group.label;
}
