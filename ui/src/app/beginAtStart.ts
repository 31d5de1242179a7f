// What the first screen waits for is asked first. The entry imports this module
// before any other, so these round trips begin before the interface's code has
// loaded, and overlap it.
import { startEventStream } from '../bridge/events';
import { beginRestoringSession } from '../auth/sessionAtStart';
import { beginLoadingTerms } from './activeTerms';

// Listen from the first moment, so events sent before a page subscribes are kept for it.
startEventStream();
beginRestoringSession(beginLoadingTerms);
