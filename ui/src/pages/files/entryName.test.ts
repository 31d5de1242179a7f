import { describe, expect, it } from 'vitest';
import { entryNameProblem, INVALID_NAME_TEXT, MAX_NAME_LENGTH } from './entryName';

describe('entryNameProblem', () => {
  it.each([
    ['a plain name', '报告 2026', null],
    ['exactly the limit', 'a'.repeat(MAX_NAME_LENGTH), null],
    ['the limit in characters outside the basic plane', '😀'.repeat(MAX_NAME_LENGTH), null],
    ['one over the limit', 'a'.repeat(MAX_NAME_LENGTH + 1), '文件名过长：最多 255 个字符，当前 256 个'],
    ['300 Chinese characters', '长'.repeat(300), '文件名过长：最多 255 个字符，当前 300 个'],
    ['a slash', 'a/b', INVALID_NAME_TEXT],
    ['a control character', 'a\u0007', INVALID_NAME_TEXT],
    ['a dot', '.', INVALID_NAME_TEXT],
    ['two dots', '..', INVALID_NAME_TEXT],
  ])('%s', (_, name, problem) => {
    expect(entryNameProblem(name)).toBe(problem);
  });
});
