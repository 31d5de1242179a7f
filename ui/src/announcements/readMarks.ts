// Which announcements the user has read. Local storage keeps them for good;
// start-up notices are kept in session storage only, so they show again at
// the next start or sign-in. Both stores use one key.
export const READ_KEY = 'announcement_read_ids';
const LEGACY_PREFIX = 'announcement_read_';

function idsIn(text: string | null): number[] {
  if (text === null) return [];
  const parsed: unknown = JSON.parse(text);
  if (!Array.isArray(parsed)) throw new Error('not a list');
  return parsed.filter((id): id is number => typeof id === 'number');
}

export function loadReadSet(): Set<number> {
  try {
    const ids = new Set(idsIn(localStorage.getItem(READ_KEY)));
    for (const id of idsIn(sessionStorage.getItem(READ_KEY))) ids.add(id);
    return ids;
  } catch {
    return new Set();
  }
}

export function saveReadSet(ids: Iterable<number>): void {
  try {
    localStorage.setItem(READ_KEY, JSON.stringify([...ids]));
  } catch {
    // storage refused: the marks last as long as the page
  }
}

export function addSessionRead(id: number): void {
  try {
    const ids = idsIn(sessionStorage.getItem(READ_KEY));
    if (!ids.includes(id)) sessionStorage.setItem(READ_KEY, JSON.stringify([...ids, id]));
  } catch {
    // as above
  }
}

// At a sign-out: the start-up notices show again at the next sign-in.
export function forgetSessionReads(): void {
  try {
    sessionStorage.removeItem(READ_KEY);
  } catch {
    // as above
  }
}

// Start-up notices count as read only for this run: a mark of theirs in local
// storage (or under an old per-item key) goes.
export function forgetLastingReads(startupIds: number[]): void {
  if (startupIds.length === 0) return;
  try {
    for (const id of startupIds) localStorage.removeItem(`${LEGACY_PREFIX}${id}`);
  } catch {
    // as above
  }
  const lasting = loadLocalOnly();
  let removed = false;
  for (const id of startupIds) removed = lasting.delete(id) || removed;
  if (removed) saveReadSet(lasting);
}

function loadLocalOnly(): Set<number> {
  try {
    return new Set(idsIn(localStorage.getItem(READ_KEY)));
  } catch {
    return new Set();
  }
}
