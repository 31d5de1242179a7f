import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The interface is embedded in the executable: no source maps, no inlined assets.
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}'],
    // Plain logic runs in Node; files that render or use `window` ask for jsdom themselves.
    environment: 'node',
    testTimeout: 20_000,
  },
});
