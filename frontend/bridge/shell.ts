// The page's one road to the native side: the shell's page API when its marker is present,
// the demo module outside the program, and nothing on the program's own origin without the
// marker (that page shows its start-up error, never demo data).
import type { DemoModule } from './demo-api';

/** The page API that the shell's user script installs on every page of its asset origin. */
export interface ShellApi {
  invoke(command: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: (message: { event: string; payload: unknown }) => void): Promise<() => void>;
  readonly label: string;
}

declare global {
  interface Window {
    __tavoShell?: ShellApi;
  }
}

export const ASSET_PROTOCOL = 'tavoapp:';

export const NO_SHELL_TEXT = 'The page API of the Tavo window is missing.';

export type Road = { kind: 'shell'; api: ShellApi } | { kind: 'demo' } | { kind: 'none' };

export function currentRoad(): Road {
  const api = typeof window === 'undefined' ? undefined : window.__tavoShell;
  if (api) return { kind: 'shell', api };
  if (typeof location !== 'undefined' && location.protocol === ASSET_PROTOCOL) return { kind: 'none' };
  return { kind: 'demo' };
}

let demoModule: Promise<DemoModule> | null = null;

// Loaded on the first command or subscription outside the shell, and only then.
export function loadDemo(): Promise<DemoModule> {
  demoModule ??= import('$demo').then((m: { demo: DemoModule }) => m.demo);
  return demoModule;
}

export function invoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  const road = currentRoad();
  if (road.kind === 'shell') return road.api.invoke(command, args);
  if (road.kind === 'none') return Promise.reject(NO_SHELL_TEXT);
  return loadDemo().then((demo) => demo.invoke(command, args));
}

// Every handler gets the payload itself, whichever side delivers the event.
export function listen(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const road = currentRoad();
  if (road.kind === 'shell') return road.api.listen(event, (message) => handler(message?.payload));
  if (road.kind === 'none') return Promise.reject(NO_SHELL_TEXT);
  return loadDemo().then((demo) => demo.listen(event, handler));
}

// Inside the shell its label; outside, the query parameter `window`, else `panel`.
export function windowLabel(): string {
  const road = currentRoad();
  if (road.kind === 'shell') return road.api.label;
  if (typeof location === 'undefined') return 'panel';
  return new URLSearchParams(location.search).get('window') || 'panel';
}

export function writeClipboard(text: string): Promise<void> {
  const road = currentRoad();
  if (road.kind === 'shell') return road.api.invoke('plugin:clipboard-manager|write_text', { text }).then(() => undefined);
  return navigator.clipboard.writeText(text);
}
