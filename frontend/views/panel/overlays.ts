// Overlays that the native side asks the panel for (tray, nudges, deep links).
export type OverlayKind = 'manualEntry' | 'assignMeetings' | 'editEntry' | 'nudgeCard' | 'onboardingSetup' | 'addClient';

export interface OverlayRequest {
  kind: OverlayKind;
  entryId: string | null;
}

/** Overlays that open a sheet; only one sheet can be open, so they may have to wait. */
export function opensSheet(kind: OverlayKind): boolean {
  return kind === 'manualEntry' || kind === 'assignMeetings' || kind === 'editEntry' || kind === 'nudgeCard';
}

const KINDS: readonly OverlayKind[] = ['manualEntry', 'assignMeetings', 'editEntry', 'nudgeCard', 'onboardingSetup', 'addClient'];

export function asOverlay(payload: unknown): OverlayRequest | null {
  if (!payload || typeof payload !== 'object') return null;
  const p = payload as { kind?: unknown; entryId?: unknown };
  if (!KINDS.includes(p.kind as OverlayKind)) return null;
  return { kind: p.kind as OverlayKind, entryId: typeof p.entryId === 'string' && p.entryId ? p.entryId : null };
}
