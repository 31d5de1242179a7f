import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/global.css';
import { startEventStream } from './bridge';
import { AppRoot } from './app/AppRoot';

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
