// The status banners that the main window derives from the snapshot.
import type { AppSnapshot } from '../../bridge/types';
import type { MainPage } from './routes';

export type BannerId = 'ranvoSync' | 'backupFolder' | 'agentHook' | 'update';

export interface Banner {
  id: BannerId;
  page: MainPage;
  tone: 'warn' | 'info';
}

export function bannersOf(snapshot: AppSnapshot | null): Banner[] {
  if (!snapshot) return [];
  const out: Banner[] = [];
  const suite = snapshot.suite;
  if (suite?.ranvoInstalled && suite.ranvoSyncFailedAt) out.push({ id: 'ranvoSync', page: 'berichte', tone: 'warn' });
  if (snapshot.settings?.backup?.folder != null && snapshot.backup?.folderReachable === false) {
    out.push({ id: 'backupFolder', page: 'einstellungen', tone: 'warn' });
  }
  if ((suite?.agentHooksBroken ?? []).length > 0) out.push({ id: 'agentHook', page: 'heute', tone: 'warn' });
  if (snapshot.shell?.updateAvailable) out.push({ id: 'update', page: 'heute', tone: 'info' });
  return out;
}

export function pagesWithWarnings(banners: readonly Banner[]): Set<MainPage> {
  return new Set(banners.filter((b) => b.tone === 'warn').map((b) => b.page));
}

const TOOL_NAMES: Readonly<Record<string, string>> = { claude: 'Claude Code', codex: 'Codex', antigravity: 'Antigravity' };

export function toolName(tool: string | undefined): string {
  if (tool === undefined) return '';
  return TOOL_NAMES[tool] ?? tool;
}

export type Age =
  | { key: 'main.banner.ago.never' }
  | { key: 'main.banner.ago.now' }
  | { key: 'main.banner.ago.minutes' | 'main.banner.ago.hours' | 'main.banner.ago.days'; count: number };

export function ageOf(iso: string | null | undefined, now: number): Age {
  if (!iso) return { key: 'main.banner.ago.never' };
  const at = Date.parse(iso);
  if (Number.isNaN(at)) return { key: 'main.banner.ago.now' };
  const minutes = Math.floor((now - at) / 60_000);
  if (minutes < 1) return { key: 'main.banner.ago.now' };
  if (minutes < 60) return { key: 'main.banner.ago.minutes', count: minutes };
  if (minutes < 1440) return { key: 'main.banner.ago.hours', count: Math.floor(minutes / 60) };
  return { key: 'main.banner.ago.days', count: Math.floor(minutes / 1440) };
}
