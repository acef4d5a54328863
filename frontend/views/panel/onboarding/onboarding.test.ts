import { describe, expect, it } from 'vitest';
import type { AppSnapshot } from '../../../bridge/types';
import { chips, hasShortcut, matching, ownClients, phaseOfView, trayHint, viewOfPhase } from './onboardingModel';

const names = (list: Array<{ name: string }>) => list.map((x) => x.name);
const clients = ['Acme', 'Beta', 'Nordlys', 'Kiosk', 'Delta', 'Echo', 'Foxtrot', 'Golf'].map((name, i) => ({ id: `c${i}`, name }));

describe('onboarding', () => {
  it('maps phases and views', () => {
    expect(viewOfPhase('setup')).toBe('setup');
    expect(viewOfPhase('quickTrack')).toBe('welcome');
    expect(viewOfPhase(null)).toBe('welcome');
    expect(phaseOfView('welcome')).toBe('quickTrack');
    expect(phaseOfView('setup')).toBe('setup');
  });

  it('matches a client in other letter case or with a trailing space', () => {
    expect(matching(clients, 'acme ', 'en')?.id).toBe('c0');
    expect(matching(clients, 'NORDLYS', 'de')?.id).toBe('c2');
    expect(matching(clients, '  ', 'en')).toBeNull();
    expect(matching(clients, 'acm', 'en')).toBeNull();
  });

  it('shows six chips, and those that contain the typed letters', () => {
    expect(names(chips(clients, '', null, 'en'))).toEqual(['Acme', 'Beta', 'Nordlys', 'Kiosk', 'Delta', 'Echo']);
    expect(names(chips(clients, 'o', null, 'en'))).toEqual(['Nordlys', 'Kiosk', 'Echo', 'Foxtrot', 'Golf']);
    expect(names(chips(clients, 'acme', clients[0]!, 'en'))).toHaveLength(6);
  });

  it('leaves the internal client out', () => {
    const snapshot = { panel: { clients: [{ id: 'tavo-internal', name: 'Intern' }, { id: 'a', name: 'A' }] } } as unknown as AppSnapshot;
    expect(ownClients(snapshot).map((c) => c.id)).toEqual(['a']);
  });

  it('hints at the tray and names the shortcut', () => {
    const shell = (s: Record<string, unknown>) => ({ shell: { os: 'linux', trayAvailable: true, showTrayHint: false, hotkey: { status: 'active', accelerator: 'Ctrl+Alt+T' }, ...s } }) as unknown as AppSnapshot;
    expect(trayHint(shell({ trayAvailable: false }))).toBe('linux');
    expect(trayHint(shell({ os: 'windows', showTrayHint: true }))).toBe('windows');
    expect(trayHint(shell({}))).toBeNull();
    expect(hasShortcut(shell({}))).toBe('Ctrl+Alt+T');
    expect(hasShortcut(shell({ hotkey: { status: 'failed', accelerator: 'X' } }))).toBeNull();
  });
});
