// The sidebar tells its items whether it is collapsed to icons.
import { getContext, setContext } from 'svelte';

const KEY = Symbol('zr-sidebar-collapsed');

export function provideCollapsed(get: () => boolean): void {
  setContext(KEY, get);
}

export function sidebarCollapsed(): () => boolean {
  return getContext<(() => boolean) | undefined>(KEY) ?? (() => false);
}
