// The onboarding's rules: the view of a phase, the matching client and project, the chips and
// the hints.
import type { AppSnapshot, PanelClient, PanelProject } from '../../../bridge/types';
import { isInternal } from '../../entry/timeRules';

export type OnboardingView = 'welcome' | 'setup';
export type SetupStep = 'client' | 'project';

export const APPINDICATOR_EXTENSION_URL = 'https://extensions.gnome.org/extension/615/appindicator-support/';
export const TASKBAR_SETTINGS_URL = 'ms-settings:taskbar';
const CHIP_COUNT = 6;

export function viewOfPhase(phase: string | null | undefined): OnboardingView {
  return phase === 'setup' ? 'setup' : 'welcome';
}

export function phaseOfView(view: OnboardingView): 'setup' | 'quickTrack' {
  return view === 'setup' ? 'setup' : 'quickTrack';
}

export function ownClients(snapshot: AppSnapshot | null): PanelClient[] {
  return (snapshot?.panel?.clients ?? []).filter((c) => !isInternal(c.id));
}

function fold(text: string, locale: string): string {
  return text.trim().toLocaleLowerCase(locale);
}

export function matching<T extends { name: string }>(items: readonly T[], typed: string, locale: string): T | null {
  const wanted = fold(typed, locale);
  if (!wanted) return null;
  return items.find((item) => fold(item.name, locale) === wanted) ?? null;
}

/** The first six, or with no match the first six whose name contains the typed text. */
export function chips<T extends { name: string }>(items: readonly T[], typed: string, match: T | null, locale: string): T[] {
  if (match) return items.slice(0, CHIP_COUNT);
  const wanted = fold(typed, locale);
  return items.filter((item) => {
    const name = fold(item.name, locale);
    return name !== '' && name.includes(wanted);
  }).slice(0, CHIP_COUNT);
}

export interface SetupForm {
  clientName: string;
  hourlyRateText: string;
  projectName: string;
}

export function setupInput(form: SetupForm, client: PanelClient | null, project: PanelProject | null) {
  return { ...form, clientId: client?.id ?? null, projectId: project?.id ?? null };
}

export function valid(form: SetupForm): boolean {
  return form.clientName.trim() !== '' && form.projectName.trim() !== '';
}

export function trayHint(snapshot: AppSnapshot | null): 'linux' | 'windows' | null {
  const shell = snapshot?.shell;
  if (!shell) return null;
  if (shell.os === 'linux' && !shell.trayAvailable) return 'linux';
  return shell.showTrayHint ? 'windows' : null;
}

export function hasShortcut(snapshot: AppSnapshot | null): string | null {
  const hotkey = snapshot?.shell?.hotkey;
  if (!hotkey || !hotkey.accelerator) return null;
  return hotkey.status === 'active' || hotkey.status === 'activePortal' ? hotkey.accelerator : null;
}
