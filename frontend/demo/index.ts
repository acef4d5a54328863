// The demo module: answers the page's commands and events outside the program, from an
// in-memory world that every page load builds afresh.
import type { DemoModule } from '../bridge/demo-api';
import { createDemo } from './module';

const instance = createDemo({ minuteTimer: true });

if (typeof globalThis !== 'undefined') (globalThis as Record<string, unknown>).__tavoMock = instance.debug;

export const demo: DemoModule = {
  invoke: (command, args) => instance.invoke(command, args),
  listen: (event, handler) => instance.listen(event, handler),
  emit: (event, payload) => instance.emit(event, payload),
};

export { createDemo } from './module';
export { seedRecord } from './client-record';
