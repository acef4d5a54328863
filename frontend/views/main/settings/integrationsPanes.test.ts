import { describe, expect, it, vi } from 'vitest';
import { AgentsPaneState, McpPaneState, suiteRowText } from './integrationsPanes.svelte';
import type { AgentToolStatus, McpStatus } from '../../../bridge/types';

const client = (name: McpStatus['clients'][number]['client'], installed = false) => ({
  client: name, displayName: name, installed, available: true, configPath: `/home/u/${name}.json`,
});

describe('the MCP pane', () => {
  it('runs one install at a time and keeps a failure under its client until the next try', async () => {
    let finish: (() => void) | null = null;
    let fail = true;
    const api = {
      mcpStatus: vi.fn(async (): Promise<McpStatus> => ({ bundled: true, runtimePath: null, clients: [client('cursor'), client('codex')] })),
      installMcp: vi.fn((name: string) => new Promise<void>((resolve, reject) => {
        finish = () => (fail ? reject(`broken ${name}`) : resolve());
      })),
    };
    const pane = new McpPaneState(api);
    await pane.load();
    const first = pane.install('cursor');
    expect(pane.installing).toBe('cursor');
    await pane.install('codex');  // refused while one runs
    expect(api.installMcp).toHaveBeenCalledTimes(1);
    finish!();
    await first;
    expect(pane.installing).toBeNull();
    expect(pane.failures).toEqual({ cursor: 'broken cursor' });
    expect(api.mcpStatus).toHaveBeenCalledTimes(2);  // reloaded after the attempt

    fail = false;
    const second = pane.install('cursor');
    expect(pane.failures).toEqual({});  // cleared as the next attempt starts
    finish!();
    await second;
    expect(pane.failures).toEqual({});
  });

  it('keeps a load error to show it', async () => {
    const pane = new McpPaneState({ mcpStatus: () => Promise.reject('home directory unavailable'), installMcp: async () => {} });
    await pane.load();
    expect(pane.loadError).toBe('home directory unavailable');
    expect(pane.status).toBeNull();
  });
});

const tool = (name: AgentToolStatus['tool'], enabled: boolean): AgentToolStatus => ({
  tool: name, displayName: name, detected: true, enabled, idleMinutes: 15, configPath: null, error: null,
});

describe('the AI sessions pane', () => {
  it('asks before a set-up and tells what came of it', async () => {
    let claude = false;
    const api = {
      agentToolsStatus: vi.fn(async () => [tool('claude', claude), tool('codex', false), tool('antigravity', false)]),
      setAgentToolEnabled: vi.fn(async (name: string, on: boolean) => {
        if (name === 'codex') return { ok: false, message: 'hooks.json is not valid JSON' };
        claude = on;
        return { ok: true, message: null };
      }),
    };
    const pane = new AgentsPaneState(api);
    expect(await pane.setUp('claude', async () => false)).toEqual({ kind: 'cancelled' });
    expect(api.setAgentToolEnabled).not.toHaveBeenCalled();
    expect(await pane.setUp('claude', async () => true)).toEqual({ kind: 'active', tool: 'claude' });
    expect(pane.enabled('claude')).toBe(true);
    expect(pane.anyEnabled).toBe(true);
    expect(await pane.setUp('codex', async () => true)).toEqual({ kind: 'failed', message: 'hooks.json is not valid JSON' });
    expect(await pane.remove('claude')).toBeNull();
    expect(pane.anyEnabled).toBe(false);
  });

  it('shows every tool as not set up when the status cannot be read', async () => {
    const log = vi.fn();
    const pane = new AgentsPaneState({ agentToolsStatus: () => Promise.reject('no'), setAgentToolEnabled: async () => ({ ok: true, message: null }) }, log);
    await pane.load();
    expect(pane.tools).toEqual([]);
    expect(log).toHaveBeenCalledWith('agent tools status failed: no');
  });

  it('gives a thrown set-up error as the failure', async () => {
    const pane = new AgentsPaneState({
      agentToolsStatus: async () => [],
      setAgentToolEnabled: () => Promise.reject('probe.disabled'),
    });
    expect(await pane.setUp('antigravity', async () => true)).toEqual({ kind: 'failed', message: 'probe.disabled' });
    expect(pane.busy).toBeNull();
  });
});

describe('the suite pane', () => {
  const text = (key: string, ...args: (string | number)[]) => [key, ...args].join('|');
  it.each([
    ['pelu', true, 0, 'settings.suite.found|pelu'],
    ['pelu', true, 1, 'settings.suite.found|pelu · settings.suite.pelu.waiting.one|1'],
    ['pelu', true, 3, 'settings.suite.found|pelu · settings.suite.pelu.waiting.other|3'],
    ['pelu', false, 3, 'settings.suite.pelu.missing'],
    ['ranvo', true, 3, 'settings.suite.found|ranvo'],
    ['ranvo', false, 0, 'settings.suite.ranvo.missing'],
  ] as const)('%s installed=%s waiting=%s', (app, installed, waiting, expected) => {
    expect(suiteRowText(app, installed, waiting, text)).toBe(expected);
  });
});
