import { describe, expect, it } from 'vitest';
import {
  CompanionPaneState, listedPhones, notReachable, offerState, remainingSeconds, remainingText, type CompanionCommands, type Ticker,
} from './companionPane.svelte';
import type { CompanionPairingView, CompanionStatus, PairingOffer } from '../../../bridge/types';

const NOW = 1_800_000_000; // seconds

function pairing(id: string, state: CompanionPairingView['state'], more: Partial<CompanionPairingView> = {}): CompanionPairingView {
  return { id, state, deviceName: null, createdAt: NOW - 100, expiresAt: NOW + 500, claimedAt: null, lastSeenAt: null, claimCode: null, ...more };
}
function status(pairings: CompanionPairingView[], more: Partial<CompanionStatus> = {}): CompanionStatus {
  return { enabled: true, listening: true, port: 52311, error: null, pairings, receivedThisSession: 0, ...more };
}
const offer: PairingOffer = { id: 'a'.repeat(32), qrSvg: '<svg/>', expiresAt: NOW + 600 };

class FakeTicker implements Ticker {
  ms = NOW * 1000;
  ticks: (() => void)[] = [];
  stopped = 0;
  now() {
    return this.ms;
  }
  every(_ms: number, tick: () => void) {
    this.ticks.push(tick);
    return () => {
      this.stopped++;
      this.ticks = this.ticks.filter((t) => t !== tick);
    };
  }
  advance(seconds: number) {
    this.ms += seconds * 1000;
    for (const t of this.ticks) t();
  }
}

function fakeApi(start: CompanionStatus) {
  const calls: string[] = [];
  let current = start;
  let failNext: string | null = null;
  const api: CompanionCommands = {
    companionStatus: async () => {
      calls.push('status');
      return current;
    },
    companionStartPairing: async () => {
      calls.push('pair');
      if (failNext) throw failNext;
      current = status([...current.pairings, pairing(offer.id, 'waiting', { expiresAt: offer.expiresAt })]);
      return offer;
    },
    companionRevoke: async (id) => {
      calls.push(`revoke ${id}`);
      if (failNext) throw failNext;
      current = status(current.pairings.filter((p) => p.id !== id));
      return current;
    },
  };
  return {
    api, calls,
    set: (s: CompanionStatus) => (current = s),
    fail: (text: string | null) => (failNext = text),
  };
}

describe('the offer', () => {
  it.each([
    [NOW * 1000, 600, '10:00', 'showing'],
    [(NOW + 595) * 1000 + 999, 5, '0:05', 'showing'],
    [(NOW + 600) * 1000, 0, '0:00', 'expired'],
    [(NOW + 900) * 1000, 0, '0:00', 'expired'],
  ] as const)('at %d ms has %d seconds left (%s) and is %s', (ms, left, text, state) => {
    expect(remainingSeconds(offer, ms)).toBe(left);
    expect(remainingText(left)).toBe(text);
    expect(offerState(offer, status([]), ms)).toBe(state);
  });

  it('is paired once its pairing is active, even past its expiry', () => {
    const claimed = status([pairing(offer.id, 'active', { deviceName: 'Pixel 9', claimCode: '4711' })]);
    expect(offerState(offer, claimed, (NOW + 900) * 1000)).toBe('paired');
    expect(offerState(offer, status([pairing(offer.id, 'waiting')]), NOW * 1000)).toBe('showing');
  });
});

describe('the phones', () => {
  it('list active ones first, then by last contact newest first, without the waiting offer', () => {
    const list = listedPhones(
      [
        pairing('old', 'expired', { createdAt: NOW - 9000 }),
        pairing('seen', 'active', { lastSeenAt: NOW - 50, createdAt: NOW - 8000 }),
        pairing(offer.id, 'waiting'),
        pairing('fresh', 'active', { lastSeenAt: null, createdAt: NOW - 10 }),
        pairing('wait', 'waiting', { createdAt: NOW - 5 }),
      ],
      offer,
    );
    expect(list.map((p) => p.id)).toEqual(['fresh', 'seen', 'wait', 'old']);
    expect(listedPhones([pairing(offer.id, 'active')], offer).map((p) => p.id)).toEqual([offer.id]);
  });

  it.each([
    ['listening', status([pairing('p', 'active')]), offer, false],
    ['no listener, a paired phone', status([pairing('p', 'active')], { listening: false }), null, true],
    ['no listener, an offer', status([], { listening: false }), offer, true],
    ['no listener, nothing paired', status([pairing('w', 'waiting')], { listening: false }), null, false],
    ['no status', null, offer, false],
  ] as const)('are not reachable: %s → %s', (_name, s, o, shown) => {
    expect(notReachable(s, o)).toBe(shown);
  });
});

describe('the pane state', () => {
  it('shows an offer with a one-second tick that reloads the status and stops with the offer', async () => {
    const ticker = new FakeTicker();
    const fake = fakeApi(status([]));
    const pane = new CompanionPaneState(fake.api, ticker);
    await pane.load();
    await pane.pair();
    expect(pane.offer).toEqual(offer);
    expect(pane.offerState).toBe('showing');
    expect(fake.calls).toEqual(['status', 'pair', 'status']);
    ticker.advance(1);
    await Promise.resolve();
    expect(fake.calls.at(-1)).toBe('status');
    ticker.advance(600);
    expect(pane.offerState).toBe('expired');
    pane.dropOffer();
    expect(ticker.stopped).toBe(1);
    expect(ticker.ticks).toHaveLength(0);
  });

  it('turns to paired when the phone claims the offer', async () => {
    const ticker = new FakeTicker();
    const fake = fakeApi(status([]));
    const pane = new CompanionPaneState(fake.api, ticker);
    await pane.pair();
    fake.set(status([pairing(offer.id, 'active', { deviceName: 'Pixel 9', claimCode: '4711' })]));
    ticker.advance(1);
    await new Promise((r) => setTimeout(r, 0));
    expect(pane.offerState).toBe('paired');
  });

  it('shows a failed pairing and a failed load as the status error', async () => {
    const fake = fakeApi(status([]));
    const pane = new CompanionPaneState(fake.api, new FakeTicker());
    fake.fail('Zarvo Remote ist auf diesem Rechner ausgeschaltet.');
    await pane.pair();
    expect(pane.pairError).toBe('Zarvo Remote ist auf diesem Rechner ausgeschaltet.');
    expect(pane.offer).toBeNull();

    const failing = new CompanionPaneState({ ...fake.api, companionStatus: async () => { throw 'Die Kopplungen von Zarvo Remote konnten nicht gelesen werden.'; } });
    await failing.load();
    expect(failing.status?.error).toBe('Die Kopplungen von Zarvo Remote konnten nicht gelesen werden.');
    expect(failing.status?.pairings).toEqual([]);
  });

  it('revokes after the confirmation, drops the revoked offer and keeps a failure in the confirmation', async () => {
    const ticker = new FakeTicker();
    const fake = fakeApi(status([pairing('p', 'active')]));
    const pane = new CompanionPaneState(fake.api, ticker);
    await pane.pair();
    pane.ask('p');
    fake.fail('Diese Kopplung gibt es nicht mehr.');
    await pane.revoke('p');
    expect(pane.confirming).toBe('p');
    expect(pane.confirmError).toBe('Diese Kopplung gibt es nicht mehr.');
    fake.fail(null);
    await pane.revoke('p');
    expect(pane.confirming).toBeNull();
    expect(pane.status?.pairings.map((p) => p.id)).toEqual([offer.id]);
    expect(pane.offer).toEqual(offer);
    await pane.revoke(offer.id);
    expect(pane.offer).toBeNull();
    expect(ticker.ticks).toHaveLength(0);
  });
});
