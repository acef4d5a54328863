// The page tests run on the demo module itself. This wrapper only watches it: it records the
// commands the page sends (also on the console, so a test still sees the calls of a page that
// is going away), answers them without the demo's small delay (the tests pin the page's clock),
// and hands the tests the demo's world to arrange a scene. The one failure the demo has no
// switch for, a first snapshot that fails, is injected here with `fail=snapshot`; a test may
// also set `overrides[command]` to answer a command itself (for answers the demo never gives).
// `appVersion=…` stands in for the demo's version in every snapshot, as after an update.
import type { DemoModule } from '../../bridge/demo-api';
import { createDemo } from '../../demo/module';

const params = new URLSearchParams(location.search);
const instance = createDemo({ params, minuteTimer: true, sleep: () => Promise.resolve() });
const calls: Array<{ command: string; args: Record<string, unknown>; at: number; result?: unknown }> = [];
const overrides: Record<string, (args: Record<string, unknown>) => unknown> = {};
const appVersion = params.get('appVersion');
const versioned = (snapshot: unknown) =>
  appVersion && typeof snapshot === 'object' && snapshot !== null ? { ...snapshot, appVersion } : snapshot;

(globalThis as Record<string, unknown>).__tavoMock = instance.debug;
(globalThis as Record<string, unknown>).__tavoDemo = { calls, overrides, world: instance.world, publish: instance.publish };

export const demo: DemoModule = {
  async invoke(command, args) {
    const call: (typeof calls)[number] = { command, args, at: Date.now() };
    calls.push(call);
    console.info(`[demo] ${command} ${JSON.stringify(args)}`);
    if (command === 'get_snapshot' && params.get('fail') === 'snapshot') throw 'database is locked';
    const override = overrides[command];
    call.result = await (override ? override(args) : instance.invoke(command, args));
    if (command === 'get_snapshot') call.result = versioned(call.result);
    return call.result;
  },
  listen: (event, handler) =>
    instance.listen(event, event === 'tavo://snapshot' ? (payload) => handler(versioned(payload)) : handler),
  emit: (event, payload) => instance.emit(event, payload),
};
