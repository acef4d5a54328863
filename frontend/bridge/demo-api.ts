// What the bridge asks of the demo module, which answers every command and event outside the
// program. The module at `$demo` exports `demo` of this shape.

export type DemoHandler = (payload: unknown) => void;

export interface DemoModule {
  /** Answers a command as the native side would; an unknown one rejects with
      "not implemented in mock: " and its name. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to an event; the handler receives the payload itself. */
  listen(event: string, handler: DemoHandler): Promise<() => void>;
  /** Delivers an event to the page's subscribers, as the native side's emit does. */
  emit(event: string, payload?: unknown): void;
}
