// The native side's events by short name, and one subscription function per name.
import { listen } from './shell';
import type { AppSnapshot, MainNavigate, PanelHidden, PanelShown } from './types';

export const EVENTS = {
  snapshot: 'tavo://snapshot',
  toast: 'tavo://toast',
  alert: 'tavo://alert',
  panelShown: 'panel://shown',
  panelHidden: 'panel://hidden',
  panelOpenOverlay: 'panel://open-overlay',
  nudgeShow: 'nudge://show',
  nudgeHide: 'nudge://hide',
  mainNavigate: 'main://navigate',
  mainCloseRequested: 'main://close-requested',
  miniState: 'mini://state',
} as const;

export const UPDATE_PROGRESS_EVENT = 'zarvo://update-progress';

export type Unsubscribe = () => void;

export interface ToastEvent {
  kind: 'error' | 'success';
  key: string;
  args: unknown[];
}

export interface AlertEvent {
  kind: 'recovery' | 'idleRecovery' | 'error' | 'info';
  titleKey: string;
  messageKey: string;
  args: unknown[];
  promptId: string | null;
}

/** Subscribes by the native event name; the handler receives the payload. */
export function subscribe<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unsubscribe> {
  return listen(event, (payload) => handler(payload as T));
}

export const onSnapshot = (h: (s: AppSnapshot) => void) => subscribe(EVENTS.snapshot, h);
export const onToast = (h: (t: ToastEvent) => void) => subscribe(EVENTS.toast, h);
export const onAlert = (h: (a: AlertEvent) => void) => subscribe(EVENTS.alert, h);
export const onPanelShown = (h: (p: PanelShown) => void) => subscribe(EVENTS.panelShown, h);
export const onPanelHidden = (h: (p: PanelHidden) => void) => subscribe(EVENTS.panelHidden, h);
export const onPanelOpenOverlay = (h: (p: { kind: string; entryId: string | null }) => void) =>
  subscribe(EVENTS.panelOpenOverlay, h);
export const onNudgeShow = (h: (p: unknown) => void) => subscribe(EVENTS.nudgeShow, h);
export const onNudgeHide = (h: (p: { nudgeId: string }) => void) => subscribe(EVENTS.nudgeHide, h);
export const onMainNavigate = (h: (p: MainNavigate) => void) => subscribe(EVENTS.mainNavigate, h);
export const onMainCloseRequested = (h: () => void) => subscribe(EVENTS.mainCloseRequested, () => h());
export const onMiniState = (h: (p: unknown) => void) => subscribe(EVENTS.miniState, h);

/**
 * A subscription that a component owns: removed on `stop`, also when its registration
 * completes only afterwards.
 */
export function ownedSubscription(pending: Promise<Unsubscribe>): () => void {
  let stopped = false;
  let unsubscribe: Unsubscribe | null = null;
  pending.then(
    (fn) => {
      if (stopped) fn();
      else unsubscribe = fn;
    },
    () => undefined,
  );
  return () => {
    stopped = true;
    unsubscribe?.();
    unsubscribe = null;
  };
}
