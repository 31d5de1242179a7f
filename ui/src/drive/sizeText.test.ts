import { describe, expect, it } from 'vitest';
import { formatFileSize, formatPickerSize } from './sizeText';
import { parentPath, pathCrumbs } from './drivePath';

const KB = 1024;
const MB = KB * 1024;
const GB = MB * 1024;
const TB = GB * 1024;

describe('size texts', () => {
  it.each([
    [0, '-', '0 B'],
    [1, '1 B', '1 B'],
    [10, '10 B', '10 B'],
    [1023, '1023 B', '1023 B'],
    [1024, '1 KB', '1 KB'],
    [1536, '1.5 KB', '1.5 KB'],
    [1280, '1.25 KB', '1.25 KB'],
    [1030, '1.01 KB', '1.01 KB'],
    // 1023.999 KB rounds up to a whole number: no ".00" either.
    [MB - 1, '1024 KB', '1024 KB'],
    [MB, '1 MB', '1 MB'],
    [GB, '1 GB', '1 GB'],
    [10.96 * GB, '10.96 GB', '10.96 GB'],
    [100 * GB, '100 GB', '100 GB'],
    [TB, '1 TB', '1024 GB'],
    [TB * 1024, '1024 TB', '1048576 GB'],
  ])('%d bytes: the page shows %s, the picker %s', (size, page, picker) => {
    expect(formatFileSize(size)).toBe(page);
    expect(formatPickerSize(size)).toBe(picker);
  });
});

describe('drive paths', () => {
  it.each([
    ['/', '/'],
    ['/a', '/'],
    ['/a/b', '/a'],
    ['/a/b/', '/a'],
    ['/资料/项目/代码', '/资料/项目'],
  ])('the parent of %s is %s', (path, parent) => {
    expect(parentPath(path)).toBe(parent);
  });

  it('names every segment with the path up to it', () => {
    expect(pathCrumbs('/a/b')).toEqual([
      { name: '全部文件', path: '/' }, { name: 'a', path: '/a' }, { name: 'b', path: '/a/b' }]);
    expect(pathCrumbs('/')).toEqual([{ name: '全部文件', path: '/' }]);
  });
});
