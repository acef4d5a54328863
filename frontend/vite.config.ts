import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';

// One page for every window; the shell serves the build from its asset origin.
export default defineConfig({
  plugins: [svelte()],
  base: './',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    manifest: true,
    // The served policy refuses data: URLs for fonts; every asset stays a file of its own.
    assetsInlineLimit: 0,
    target: 'es2022',
  },
  test: {
    include: ['**/*.test.ts'],
    exclude: ['node_modules/**', 'dist/**', 'tests/pages/**'],
    environment: 'node',
  },
});
