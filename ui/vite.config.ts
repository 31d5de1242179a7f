import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { firstScreenKitStyles } from './vite/firstScreenKitStyles';

export default defineConfig({
  plugins: [react(), firstScreenKitStyles()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The interface is embedded in the executable: no source maps, no inlined assets.
    sourcemap: false,
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 1500,
    rolldownOptions: {
      treeshake: {
        // The kit's dialogs and tooltips import its form context, which drags the
        // whole form engine and its validators into the entry bundle; they have no
        // side effects, so only what the forms of later pages use is kept, there.
        moduleSideEffects: [{ test: /node_modules\/(rc-field-form|@rc-component\/async-validator)\//, sideEffects: false }],
      },
      output: {
        codeSplitting: {
          groups: [{ name: 'react', test: /node_modules\/(react|react-dom|scheduler)\//, priority: 2 }],
        },
      },
    },
  },
  test: {
    include: ['src/**/*.test.{ts,tsx}', 'vite/**/*.test.ts'],
    // Plain logic runs in Node; files that render or use `window` ask for jsdom themselves.
    environment: 'node',
    testTimeout: 20_000,
  },
});
