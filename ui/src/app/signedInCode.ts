// The signed-in screens' code: asked for as soon as the session held at start
// is known, and by the gate when a session begins.
import { codeOnce } from '../common/codeOnce';

export const SIGNED_IN = codeOnce(() => import('./SignedIn').then((module) => module.SignedIn));
