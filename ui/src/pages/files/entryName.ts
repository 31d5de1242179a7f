// A name the user typed for a new folder or a renamed entry. The drive would
// take "/" as a path and "." or ".." as another folder, so those are refused
// before anything is sent; so is a name longer than the drive takes, which it
// would refuse only after the request (errno -27, "文件名过长").
export const INVALID_NAME_TEXT = '名称不能包含“/”或控制字符，也不能是 . 或 ..';

// The drive's limit on one name, counted in characters (code points).
export const MAX_NAME_LENGTH = 255;

export const nameLength = (name: string) => [...name].length;

export const tooLongText = (name: string) =>
  `文件名过长：最多 ${MAX_NAME_LENGTH} 个字符，当前 ${nameLength(name)} 个`;

export function isValidEntryName(name: string): boolean {
  // eslint-disable-next-line no-control-regex
  return name !== '.' && name !== '..' && !/[/\u0000-\u001f\u007f]/.test(name);
}

// Why the name cannot be sent, or null when it can.
export function entryNameProblem(name: string): string | null {
  if (!isValidEntryName(name)) return INVALID_NAME_TEXT;
  if (nameLength(name) > MAX_NAME_LENGTH) return tooLongText(name);
  return null;
}
