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

export function crashSummaries(text: string): CrashSummary[] {
  const found: CrashSummary[] = [];
  // A report written without its place (an older log, a plain terminate) still
  // shows its message: it ends at the next section of the report.
  const report = /Message: ([\s\S]*?)(?:\nLocation: ([^\n]*)|(?=\nBacktrace:|\n=== END ===|$))/g;
  for (let match = report.exec(text); match; match = report.exec(text)) {
    found.push({ message: match[1].trim(), location: (match[2] ?? '').trim() });
  }
  return found;
}
