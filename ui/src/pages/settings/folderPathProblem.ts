// What is wrong with a typed data folder before the back end is asked: a
// relative path would depend on the folder the program was started from.
export function folderPathProblem(path: string): string | null {
  return path.startsWith('/') ? null : '请输入绝对路径';
}
