// Keyword entry of the advertisement tabs: one keyword per line, trimmed,
// blank and repeated lines dropped, new ones appended in order.
export function addKeywords(current: string[], text: string): string[] {
  if (text.trim() === '') return current;
  const result = [...current];
  for (const line of text.split('\n')) {
    const keyword = line.trim();
    if (keyword !== '' && !result.includes(keyword)) result.push(keyword);
  }
  return result;
}

// A keyword of one character, or of punctuation and symbols only, is found in
// nearly every name ("." in every extension), so a clean-up by it empties folders.
export function matchesNearlyEverything(keyword: string): boolean {
  return [...keyword].length <= 1 || /^[\p{P}\p{S}\s]+$/u.test(keyword);
}

// Extensions of whole kinds of content: a keyword such as "mp4" or ".pdf" takes
// every video or document of the folders, not an advertisement. (Kinds that
// advertisements come as, .apk, .url or .txt, are left out.)
const FILE_KINDS = new Set(['mp4', 'mkv', 'avi', 'mov', 'wmv', 'flv', 'rmvb', 'ts', 'mp3', 'flac', 'wav', 'aac',
  'jpg', 'jpeg', 'png', 'gif', 'webp', 'pdf', 'doc', 'docx', 'xls', 'xlsx', 'ppt', 'pptx', 'epub',
  'zip', 'rar', '7z', 'iso', 'srt', 'ass']);

export function namesAFileKind(keyword: string): boolean {
  return FILE_KINDS.has(keyword.trim().replace(/^\./, '').toLowerCase());
}
