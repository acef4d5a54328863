// Builds the page on the demo module (through the recorder that watches it) and runs the page
// tests in Chromium.
import { build } from 'vite';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));
const out = resolve(process.env.TAVO_PAGES_DIST ?? resolve(root, '../build/frontend-pages'));
process.env.TAVO_DEMO_MODULE = resolve(root, 'tests/pages/demo-recorder.ts');
process.env.TAVO_OUT_DIR = out;
process.env.TAVO_PAGES_DIST = out;
process.chdir(root);
await build({ root, logLevel: 'warn', configFile: resolve(root, 'vite.config.ts') });
await import('./main.pages.mjs');
