// A name the user typed for a new folder or a renamed entry. The drive would
// take "/" as a path and "." or ".." as another folder, so those are refused
// before anything is sent.
export const INVALID_NAME_TEXT = '名称不能包含“/”或控制字符，也不能是 . 或 ..';

export function isValidEntryName(name: string): boolean {
  // eslint-disable-next-line no-control-regex
  return name !== '.' && name !== '..' && !/[/\u0000-\u001f\u007f]/.test(name);
}
