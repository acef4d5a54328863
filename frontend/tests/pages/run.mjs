// Builds both demo pages and runs every page suite in one process (`npm run test:pages`);
// `make test` runs each suite as a test of its own.
import { buildPages, demoPagesDist, pagesDist } from './build.mjs';

await buildPages();
process.env.TAVO_PAGES_DIST = pagesDist;
process.env.TAVO_DEMO_PAGES_DIST = demoPagesDist;
await import('./main.pages.mjs');
await import('./settings.pages.mjs');
await import('./views.pages.mjs');
await import('./reports.pages.mjs');
await import('./panel.pages.mjs');
await import('./palette.pages.mjs');
await import('./companion.pages.mjs');
await import('./updates.pages.mjs');
