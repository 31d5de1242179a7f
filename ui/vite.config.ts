import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { firstScreenKitStyles } from './vite/firstScreenKitStyles';
import { screenChunkGroups } from './vite/screenChunks';
import { signInPage } from './vite/signInPage';

export default defineConfig({
  plugins: [react(), firstScreenKitStyles(), signInPage()],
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
          groups: [
            { name: 'react', test: /node_modules\/(react|react-dom|scheduler)\//, priority: 2 },
            // A held session's first screen (the dashboard on its first page) in one
            // file, and the files page, asked for next, in another. The interface the
            // entry loads at once is left as the bundler cuts it: as one file it
            // brought the sign-in page more code and was no sooner usable.
            screenChunkGroups({
              loadedBefore: ['main.ts', 'app/mountInterface.tsx'],
              screens: [
                // The kit's frame, which the sign-in page takes after its first key,
                // alone: that page then evaluates no signed-in code.
                { name: 'kit', roots: ['app/KitHost.tsx'] },
                { name: 'signed-in', roots: ['app/SignedIn.tsx', 'pages/accounts/AccountManagement.tsx'] },
                { name: 'files-page', roots: ['pages/files/FileManagementPage.tsx'] },
              ],
            }),
          ],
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
