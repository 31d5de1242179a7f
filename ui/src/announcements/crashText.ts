// What the crash dialog shows of a long log: its first 500 characters
// (code points, so no character is cut in half), a line break and "...".
export const SHOWN_CODE_POINTS = 500;

export function shownCrashText(text: string): string {
  const codePoints = Array.from(text);
  if (codePoints.length <= SHOWN_CODE_POINTS) return text;
  return `${codePoints.slice(0, SHOWN_CODE_POINTS).join('')}\n...`;
}
