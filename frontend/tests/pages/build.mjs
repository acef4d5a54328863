// Builds the page on the demo module twice: through the recorder the main window's tests read,
// and through the spy the settings and reports tests steer. Each page suite then runs on its own.
import { build } from 'vite';
import { resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../..', import.meta.url));

async function buildWith(demoModule, out) {
  process.env.TAVO_DEMO_MODULE = resolve(root, demoModule);
  process.env.TAVO_OUT_DIR = out;
  await build({ root, logLevel: 'warn', configFile: resolve(root, 'vite.config.ts') });
}

export const pagesDist = resolve(process.env.TAVO_PAGES_DIST ?? resolve(root, '../build/frontend-pages'));
export const demoPagesDist = resolve(process.env.TAVO_DEMO_PAGES_DIST ?? resolve(root, '../build/frontend-pages-demo'));

export async function buildPages() {
  const cwd = process.cwd();
  process.chdir(root);
  try {
    await buildWith('tests/pages/demo-recorder.ts', pagesDist);
    await buildWith('tests/pages/demo-spy/index.ts', demoPagesDist);
  } finally {
    process.chdir(cwd);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) await buildPages();
