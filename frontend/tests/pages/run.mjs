// Builds the page on the demo module twice, through the recorder the main window's tests read
// and through the spy the settings and reports tests steer, and runs the page tests in Chromium.
import { build } from 'vite';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
process.chdir(root);

async function buildWith(demoModule, out) {
  process.env.TAVO_DEMO_MODULE = resolve(root, demoModule);
  process.env.TAVO_OUT_DIR = out;
  await build({ root, logLevel: 'warn', configFile: resolve(root, 'vite.config.ts') });
}

const out = resolve(process.env.TAVO_PAGES_DIST ?? resolve(root, '../build/frontend-pages'));
const demoOut = resolve(process.env.TAVO_DEMO_PAGES_DIST ?? resolve(root, '../build/frontend-pages-demo'));
await buildWith('tests/pages/demo-recorder.ts', out);
await buildWith('tests/pages/demo-spy/index.ts', demoOut);
process.env.TAVO_PAGES_DIST = out;
process.env.TAVO_DEMO_PAGES_DIST = demoOut;
await import('./main.pages.mjs');
await import('./settings.pages.mjs');
await import('./views.pages.mjs');
await import('./reports.pages.mjs');
await import('./panel.pages.mjs');
