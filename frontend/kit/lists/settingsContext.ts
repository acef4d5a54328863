// The settings shell tells its rows which one a search result opened.
import { getContext, setContext } from 'svelte';

const KEY = Symbol('zr-settings-highlight');

export function provideHighlight(get: () => string | null): void {
  setContext(KEY, get);
}

export function highlightedSetting(): () => string | null {
  return getContext<(() => string | null) | undefined>(KEY) ?? (() => null);
}
