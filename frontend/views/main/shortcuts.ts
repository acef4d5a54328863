// The main window's keyboard shortcuts as a decision over one key event.
import { NUMBERED_PAGES, type MainPage } from './routes';

export interface ShortcutKey {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  isComposing?: boolean;
  defaultPrevented?: boolean;
}

export type WindowAction =
  | { kind: 'palette' }
  | { kind: 'page'; page: MainPage }
  | { kind: 'settings' }
  | { kind: 'manualEntry' }
  | { kind: 'stopSelected' }
  | { kind: 'none' };

export interface ShortcutContext {
  mac: boolean;
  layerOpen: boolean;
  paletteOpen: boolean;
}

// "Mod" is Command on macOS (Control not pressed) and Control elsewhere (Command not pressed).
function mod(ev: ShortcutKey, mac: boolean): boolean {
  return mac ? ev.metaKey && !ev.ctrlKey : ev.ctrlKey && !ev.metaKey;
}

function digit(ev: ShortcutKey): number | null {
  const byCode = /^Digit([1-9])$/.exec(ev.code);
  if (byCode) return Number(byCode[1]);
  return /^[1-9]$/.test(ev.key) ? Number(ev.key) : null;
}

export function windowShortcut(ev: ShortcutKey, ctx: ShortcutContext): WindowAction {
  const none: WindowAction = { kind: 'none' };
  if (ev.defaultPrevented || ev.isComposing) return none;
  if (!mod(ev, ctx.mac) || ev.altKey) return none;
  const key = ev.key.toLowerCase();
  if (!ev.shiftKey && (key === 'k' || ev.code === 'KeyK')) {
    return !ctx.layerOpen || ctx.paletteOpen ? { kind: 'palette' } : none;
  }
  if (ctx.layerOpen) return none;
  if (ev.shiftKey) {
    return key === 's' || ev.code === 'KeyS' ? { kind: 'stopSelected' } : none;
  }
  const n = digit(ev);
  if (n !== null) {
    const page = NUMBERED_PAGES[n - 1];
    return page ? { kind: 'page', page } : none;
  }
  if (ev.key === ',' || ev.code === 'Comma') return { kind: 'settings' };
  if (key === 'n' || ev.code === 'KeyN') return { kind: 'manualEntry' };
  return none;
}
