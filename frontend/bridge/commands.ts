import { COMMANDS, type CommandApi, type CommandName } from './command-table';
import { invoke } from './shell';

export { COMMANDS, type CommandApi, type CommandName } from './command-table';

export function camelName(command: string): string {
  return command.replace(/_([a-z])/g, (_m, c: string) => c.toUpperCase());
}

// Positional arguments become the command's argument object; a missing one takes its default.
export function argumentsOf(command: CommandName, values: readonly unknown[]): Record<string, unknown> {
  const args: Record<string, unknown> = {};
  COMMANDS[command].forEach((entry, i) => {
    const value = values[i];
    args[entry[0]] = value === undefined && entry.length > 1 ? (entry as readonly [string, unknown])[1] : value;
  });
  return args;
}

function build(): CommandApi {
  const api: Record<string, (...values: unknown[]) => Promise<unknown>> = {};
  for (const command of Object.keys(COMMANDS) as CommandName[]) {
    api[camelName(command)] = (...values) => invoke(command, argumentsOf(command, values));
  }
  return api as unknown as CommandApi;
}

/** The only way a page reaches the native side. */
export const commands: CommandApi = build();

/** An error value as one text: strings unchanged, anything else by its text form. */
export function errorText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  try {
    return typeof error === 'object' && error !== null ? JSON.stringify(error) : String(error);
  } catch {
    return String(error);
  }
}
