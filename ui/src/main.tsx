import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/global.css';
import { startEventStream } from './bridge';
import { AppRoot } from './app/AppRoot';
import { beginRestoringSession } from './auth/AuthContext';
import { beginLoadingTerms } from './app/activeTerms';

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();
// What the first screen waits for is asked now, while React starts.
beginRestoringSession(beginLoadingTerms);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <AppRoot />
  </StrictMode>,
);
