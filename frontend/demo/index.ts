// The demo module: answers the page's commands and events outside the program. Commands it
// does not know reject as the native side would for a missing body.
import type { DemoHandler, DemoModule } from '../bridge/demo-api';

const handlers = new Map<string, Set<DemoHandler>>();

export const demo: DemoModule = {
  invoke(command) {
    return Promise.reject(`not implemented in mock: ${command}`);
  },
  listen(event, handler) {
    let set = handlers.get(event);
    if (!set) handlers.set(event, (set = new Set()));
    set.add(handler);
    return Promise.resolve(() => void set.delete(handler));
  },
  emit(event, payload) {
    for (const handler of [...(handlers.get(event) ?? [])]) handler(payload);
  },
};
