// What the bridge asks of the demo module, which answers every command and event outside the
// program. The module at `$demo` exports `demo` of this shape.
import type { COMMANDS, CommandApi, CommandName, CommandResults } from './wire.gen';

export type DemoHandler = (payload: unknown) => void;

// "open_main_window" → "openMainWindow", the command's method name.
type MethodName<S extends string> = S extends `${infer Head}_${infer Tail}` ? `${Head}${Capitalize<MethodName<Tail>>}` : S;
type Keys<C extends CommandName> = (typeof COMMANDS)[C];
type Values<C extends CommandName> = Parameters<CommandApi[MethodName<C> & keyof CommandApi]>;

/** Each command's argument object as the bridge builds it: the method's arguments under their keys. */
export type CommandArgs = {
  [C in CommandName]: {
    [I in keyof Keys<C> & `${number}` as Keys<C>[I] extends readonly [infer K extends string, ...unknown[]] ? K : never]: I extends keyof Values<C>
      ? Values<C>[I]
      : never;
  };
};

/** A command's answer, now or once its wait is over. */
export type CommandAnswer<C extends CommandName> = CommandResults[C] | Promise<CommandResults[C]>;

export interface DemoModule {
  /** Answers a command as the native side would; an unknown one rejects with
      "not implemented in mock: " and its name. */
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Subscribes to an event; the handler receives the payload itself. */
  listen(event: string, handler: DemoHandler): Promise<() => void>;
  /** Delivers an event to the page's subscribers, as the native side's emit does. */
  emit(event: string, payload?: unknown): void;
}
