import { describe, expect, it } from 'vitest';
import { demo } from './index';

describe('the exported demo module', () => {
  it('answers through the bridge interface and exposes the debug handle', async () => {
    const seen: unknown[] = [];
    const stop = await demo.listen('tavo://toast', (payload) => seen.push(payload));
    const handle = (globalThis as Record<string, unknown>).__tavoMock as { toast(): void };
    handle.toast();
    stop();
    handle.toast();
    expect(seen).toEqual([{ kind: 'success', key: 'menubar.export.success', args: [] }]);
    const snapshot = (await demo.invoke('get_snapshot', {})) as { appVersion: string; revision: number };
    expect(snapshot).toMatchObject({ appVersion: '0.1.0-mock', revision: 0 });
    await expect(demo.invoke('nope', {})).rejects.toBe('not implemented in mock: nope');
  });
});
