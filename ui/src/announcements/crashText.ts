// What the crash dialog shows of a long log: its first 500 characters
// (code points, so no character is cut in half), a line break and "...".
export const SHOWN_CODE_POINTS = 500;

export function shownCrashText(text: string): string {
  const codePoints = Array.from(text);
  if (codePoints.length <= SHOWN_CODE_POINTS) return text;
  return `${codePoints.slice(0, SHOWN_CODE_POINTS).join('')}\n...`;
}

// The message and place of each report in the log, read from its "Message: "
// and "Location: " lines: what a user can take in, before the raw backtrace.
export interface CrashSummary {
  message: string;
  location: string;
}

// A fatal signal has no source position: its report names the place
// "<unknown>:0:0", which tells a user nothing and is left out like a missing
// one; so is any place of line 0 (lines count from 1).
const UNKNOWN_PLACE = /^<unknown>(?::\d+)*$|:0:\d+$/;

export function crashSummaries(text: string): CrashSummary[] {
  const found: CrashSummary[] = [];
  // A report written without its place (an older log, a plain terminate) still
  // shows its message: it ends at the next section of the report.
  const report = /Message: ([\s\S]*?)(?:\nLocation: ([^\n]*)|(?=\nBacktrace:|\n=== END ===|$))/g;
  for (let match = report.exec(text); match; match = report.exec(text)) {
    const location = (match[2] ?? '').trim();
    found.push({ message: match[1].trim(), location: UNKNOWN_PLACE.test(location) ? '' : location });
  }
  return found;
}
