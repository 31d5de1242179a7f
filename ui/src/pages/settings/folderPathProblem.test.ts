import { describe, expect, it } from 'vitest';
import { folderPathProblem } from './folderPathProblem';

describe('folderPathProblem', () => {
  it.each([
    ['/home/me/data', null],
    ['/', null],
    ['relative/dir', '请输入绝对路径'],
    ['./data', '请输入绝对路径'],
    ['~/data', '请输入绝对路径'],
  ])('%s', (path, problem) => {
    expect(folderPathProblem(path)).toBe(problem);
  });
});
