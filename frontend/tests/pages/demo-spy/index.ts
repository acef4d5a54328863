// The demo module as the page uses it outside the program, with two additions for page tests:
// it records the calls it receives and can refuse a command, as the native side refuses a
// change it cannot store. Handlers answer without their simulated delays, because the pinned
// clock of the page tests holds the page's timers.
import type { DemoModule } from '../../../bridge/demo-api';
import { createDemo } from '../../../demo/module';

const params = new URLSearchParams(location.search);
const instance = createDemo({ params, sleep: () => Promise.resolve(), later: (fn, ms) => void setTimeout(fn, ms) });
const calls: Array<{ command: string; args: Record<string, unknown>; at: number }> = [];
const refusals = new Map<string, string>();
// Answers given in place of the demo's, and commands held until the test lets them go (a save
// dialog the user cancels, an export that is still running).
const answers = new Map<string, unknown>();
const holds = new Map<string, { gate: Promise<void>; open: () => void }>();

export const demo: DemoModule = {
  invoke(command, args) {
    calls.push({ command, args: JSON.parse(JSON.stringify(args ?? {})) as Record<string, unknown>, at: Date.now() });
    const refusal = refusals.get(command);
    const hold = holds.get(command)?.gate ?? Promise.resolve();
    return hold.then(() => {
      if (refusal !== undefined) return Promise.reject(refusal);
      if (answers.has(command)) return structuredClone(answers.get(command));
      return instance.invoke(command, args);
    });
  },
  listen: (event, handler) => instance.listen(event, handler),
  emit: (event, payload) => instance.emit(event, payload),
};

(window as unknown as Record<string, unknown>).__tavoMock = instance.debug;
// The harness reads the calls where the main window's recorder keeps them.
(window as unknown as Record<string, unknown>).__tavoDemo = { calls, world: instance.world };
(window as unknown as Record<string, unknown>).__tavoDouble = {
  calls,
  world: instance.world,
  publish: () => instance.publish(false),
  emit: (event: string, payload?: unknown) => instance.emit(event, payload),
  refuse: (command: string, text: string) => void refusals.set(command, text),
  allow: (command: string) => void refusals.delete(command),
  answer: (command: string, value: unknown) => void answers.set(command, value),
  hold: (command: string) => {
    let open = () => undefined as void;
    const gate = new Promise<void>((done) => (open = done));
    holds.set(command, { gate, open });
  },
  release: (command: string) => {
    holds.get(command)?.open();
    holds.delete(command);
  },
};
