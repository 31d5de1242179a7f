// The folder column: which folder names a task shows, and how many tags fit
// into the cell's width.

// A folder list stored as JSON text; null when the text is not a list of paths.
export function parsePathList(text: string | null | undefined): string[] | null {
  try {
    const value: unknown = JSON.parse(text ?? '');
    return Array.isArray(value) && value.every((p) => typeof p === 'string') ? value : null;
  } catch {
    return null;
  }
}

// A folder name may hold a bare "%" ("100%"), which decodeURIComponent refuses.
export function safeDecode(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

// The last segment of a path without its trailing slashes; "/" for the root.
export function lastSegment(path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  if (!trimmed) return '/';
  return trimmed.slice(trimmed.lastIndexOf('/') + 1);
}

export const TAG_GAP = 4;
export const COUNTER_WIDTH = 25;
export const MIN_TAG_WIDTH = 50;
export const MAX_TAG_WIDTH = 120;
export const SINGLE_TAG_MAX = 150;

export interface TagFit {
  shown: number;
  tagWidth: number;
}

// The most tags that each get at least the minimum width, counting the gaps
// and, when some stay hidden, the "+n" counter.
export function fitTags(cellWidth: number, count: number): TagFit {
  if (count === 0) return { shown: 0, tagWidth: 0 };
  if (count === 1) return { shown: 1, tagWidth: Math.min(cellWidth - 10, SINGLE_TAG_MAX) };
  for (let shown = count; shown >= 1; shown--) {
    const counter = shown < count ? TAG_GAP + COUNTER_WIDTH : 0;
    const room = cellWidth - (shown - 1) * TAG_GAP - counter;
    const share = Math.floor(room / shown);
    if (share >= MIN_TAG_WIDTH) return { shown, tagWidth: Math.min(share, MAX_TAG_WIDTH) };
  }
  return { shown: 1, tagWidth: MIN_TAG_WIDTH };
}
