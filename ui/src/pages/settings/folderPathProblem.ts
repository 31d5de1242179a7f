// What is wrong with a typed data folder before the back end is asked: a
// relative path would depend on the folder the program was started from. A
// full-width "／" is no separator; it is named, since a folder's own name may
// hold full-width characters on purpose.
import { firstFullWidth } from '../../common/fullWidth';

export function folderPathProblem(path: string): string | null {
  if (firstFullWidth(path) === '／') return '路径中的“／”是全角字符，请改用半角“/”';
  return path.startsWith('/') ? null : '请输入绝对路径';
}
