/// <reference types="node" />
// Build time, in Node: the sign-in page of a signed-out start, drawn by the
// interface's own tree as its first render in the page draws it, so that the
// page can take the drawn page over as it stands. Usage: node drawSignIn.js <output.html>
import fs from 'node:fs';
import { renderToString } from 'react-dom/server';
import { interfaceOf } from './AppRoot';
import { signedOutStart } from './startAnswers';

fs.writeFileSync(process.argv[2], renderToString(interfaceOf(signedOutStart())));
