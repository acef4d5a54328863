declare module '$demo' {
  import type { DemoModule } from './demo-api';
  export const demo: DemoModule;
}
