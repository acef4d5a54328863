// The state of the MCP and AI sessions panes: what the native side reported, what runs now and
// which failure belongs to which row. The panes draw it; the commands come in, so tests run the
// same code over fakes.
import { errorText } from '../../../bridge/commands';
import type { AgentToolStatus, McpClientStatus, McpStatus } from '../../../bridge/types';

export type McpClientName = McpClientStatus['client'];
export type AgentToolName = AgentToolStatus['tool'];

export interface McpCommands {
  mcpStatus(): Promise<McpStatus>;
  installMcp(client: McpClientName): Promise<void>;
}

/** The MCP pane: the status loaded when the pane opens, one install at a time. */
export class McpPaneState {
  status = $state.raw<McpStatus | null>(null);
  loadError = $state<string | null>(null);
  installing = $state<McpClientName | null>(null);
  failures = $state<Partial<Record<McpClientName, string>>>({});

  constructor(private readonly api: McpCommands) {}

  async load(): Promise<void> {
    try {
      this.status = await this.api.mcpStatus();
      this.loadError = null;
    } catch (error) {
      this.loadError = errorText(error);
    }
  }

  /** Adds the server to one client; its failure stays under that client until the next try. */
  async install(client: McpClientName): Promise<void> {
    if (this.installing) return;
    this.installing = client;
    const { [client]: _cleared, ...others } = this.failures;
    this.failures = others;
    try {
      await this.api.installMcp(client);
    } catch (error) {
      this.failures = { ...this.failures, [client]: errorText(error) };
    } finally {
      this.installing = null;
    }
    await this.load();
  }
}

export interface AgentCommands {
  agentToolsStatus(): Promise<AgentToolStatus[]>;
  setAgentToolEnabled(tool: AgentToolName, enabled: boolean): Promise<{ ok: boolean; message: string | null }>;
}

/** What the pane tells after a set-up: the tool's notice, or why it failed. */
export type SetUpOutcome = { kind: 'active'; tool: AgentToolName } | { kind: 'failed'; message: string } | { kind: 'cancelled' };

export const AGENT_TOOLS: readonly AgentToolName[] = ['claude', 'codex', 'antigravity'];
export const IDLE_CHOICES: readonly number[] = [2, 5, 10, 15, 30, 60];

/** The AI sessions pane: the three tools' state, one change at a time. */
export class AgentsPaneState {
  tools = $state.raw<AgentToolStatus[]>([]);
  busy = $state<AgentToolName | null>(null);

  constructor(
    private readonly api: AgentCommands,
    private readonly log: (message: string) => void = () => {},
  ) {}

  /** A failed load is only logged; every tool then shows as not set up. */
  async load(): Promise<void> {
    try {
      this.tools = await this.api.agentToolsStatus();
    } catch (error) {
      this.log(`agent tools status failed: ${errorText(error)}`);
      this.tools = [];
    }
  }

  enabled(tool: AgentToolName): boolean {
    return this.tools.some((t) => t.tool === tool && t.enabled);
  }

  get anyEnabled(): boolean {
    return AGENT_TOOLS.some((tool) => this.enabled(tool));
  }

  /** Sets the tool up once `confirm` says yes. */
  async setUp(tool: AgentToolName, confirm: () => Promise<boolean>): Promise<SetUpOutcome> {
    if (this.busy) return { kind: 'cancelled' };
    await this.load();
    if (!(await confirm())) return { kind: 'cancelled' };
    this.busy = tool;
    try {
      const result = await this.api.setAgentToolEnabled(tool, true);
      if (result.ok) return { kind: 'active', tool };
      return result.message ? { kind: 'failed', message: result.message } : { kind: 'cancelled' };
    } catch (error) {
      return { kind: 'failed', message: errorText(error) };
    } finally {
      this.busy = null;
      await this.load();
    }
  }

  /** Switches the tool off; the failure's text, or null. */
  async remove(tool: AgentToolName): Promise<string | null> {
    if (this.busy) return null;
    this.busy = tool;
    try {
      await this.api.setAgentToolEnabled(tool, false);
      return null;
    } catch (error) {
      return errorText(error);
    } finally {
      this.busy = null;
      await this.load();
    }
  }
}

/** The sibling applications' web pages, opened by "Learn more". */
export const SIBLING_PAGES = { pelu: 'https://pelu.app', ranvo: 'https://ranvo.app' } as const;

/** The suite pane's status line of a sibling: found (with the meetings waiting), or missing. */
export function suiteRowText(
  app: 'pelu' | 'ranvo',
  installed: boolean,
  waiting: number,
  text: (key: string, ...args: (string | number)[]) => string,
): string {
  if (!installed) return text(`settings.suite.${app}.missing`);
  const found = text('settings.suite.found', app);
  if (app !== 'pelu' || waiting <= 0) return found;
  return `${found} · ${text(waiting === 1 ? 'settings.suite.pelu.waiting.one' : 'settings.suite.pelu.waiting.other', waiting)}`;
}
