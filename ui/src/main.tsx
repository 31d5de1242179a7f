// First, so the session and the terms are asked before the rest is evaluated.
import './app/beginAtStart';
import { StrictMode, startTransition } from 'react';
import { createRoot } from 'react-dom/client';
// Before the interface's own styles, as the kit's styles it generates in the page come first.
import 'virtual:first-screen-kit.css';
import './styles/global.css';
import { AppRoot } from './app/AppRoot';

// A transition, so the first render (mostly the kit deriving its theme) yields
// to the answers of the start's round trips, and the next ones are asked
// without waiting for it. The page shows the same loading screen until then.
const root = createRoot(document.getElementById('root')!);
startTransition(() =>
  root.render(
    <StrictMode>
      <AppRoot />
    </StrictMode>,
  ),
);
