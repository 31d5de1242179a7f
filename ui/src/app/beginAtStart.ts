// What the first screen waits for is asked first. main.tsx imports this module
// before any other, so these round trips begin before the kit's and React's
// code is evaluated, and overlap it.
import { startEventStream } from '../bridge';
import { beginRestoringSession } from '../auth/sessionAtStart';
import { beginLoadingTerms } from './activeTerms';

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();
beginRestoringSession(beginLoadingTerms);
