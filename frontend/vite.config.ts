import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { fileURLToPath } from 'node:url';

// The font packages name their files Sora_400Regular.ttf; the page serves them as
// Sora-Regular-<hash>.ttf.
function fontFileName(name: string): string | null {
  const match = /^(Sora|Syne)_\d{3}([A-Za-z]+)\.ttf$/.exec(name);
  return match ? `assets/${match[1]}-${match[2]}-[hash].ttf` : null;
}

// Page tests swap in a recorder around the demo module (same interface).
const demoModule = process.env.TAVO_DEMO_MODULE
  ? fileURLToPath(new URL(process.env.TAVO_DEMO_MODULE, `file://${process.cwd()}/`))
  : fileURLToPath(new URL('./demo/index.ts', import.meta.url));

// The maker's feedback mailbox, a build value of the program (TAVO_FEEDBACK_MAILBOX in CMake).
const feedbackMailbox = process.env.TAVO_FEEDBACK_MAILBOX || 'feedback@tavo.invalid';

// One page for every window; the shell serves the build from its asset origin.
export default defineConfig({
  plugins: [svelte()],
  base: './',
  define: { __TAVO_FEEDBACK_MAILBOX__: JSON.stringify(feedbackMailbox) },
  resolve: {
    alias: { '$demo': demoModule },
  },
  build: {
    outDir: process.env.TAVO_OUT_DIR ?? 'dist',
    emptyOutDir: true,
    manifest: true,
    // The served policy refuses data: URLs for fonts; every asset stays a file of its own.
    assetsInlineLimit: 0,
    target: 'es2022',
    rollupOptions: {
      output: {
        assetFileNames: (info) => {
          const name = info.names?.[0] ?? '';
          return fontFileName(name) ?? 'assets/[name]-[hash][extname]';
        },
      },
    },
  },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**', 'tests/pages/**'],
    environment: 'node',
    // The suite shares the machine with the native tests under ctest; a first import can be slow.
    testTimeout: 20000,
  },
});
