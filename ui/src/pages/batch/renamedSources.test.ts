import { describe, expect, it } from 'vitest';
import type { FileItem } from '../../types/drive';
import { renamedSources } from './renamedSources';
import type { TaskLog } from './types';

const file = (path: string, isdir = 0): FileItem => ({
  fs_id: path.length, path, server_filename: path.slice(path.lastIndexOf('/') + 1), isdir, size: 1,
});
const line = (level: string, message: string, file_path?: string): TaskLog => ({
  task_id: 't', timestamp: 1, level, message, ...(file_path ? { file_path } : {}),
});
const renamedLine = (path: string, name: string) => line('success', `${path} → ${name}`, path);

describe('renamedSources', () => {
  it.each([
    {
      name: 'each renamed source takes its new path and name',
      sources: [file('/剧/第1集.mp4'), file('/剧/第2集.mp4')],
      logs: [renamedLine('/剧/第1集.mp4', 'S01E01.mp4'), renamedLine('/剧/第2集.mp4', 'S01E02.mp4')],
      paths: ['/剧/S01E01.mp4', '/剧/S01E02.mp4'],
      names: ['S01E01.mp4', 'S01E02.mp4'],
    },
    {
      name: 'skipped, failed and unrelated lines change nothing',
      sources: [file('/a.txt'), file('/b.txt')],
      logs: [line('info', '名称未变化，已跳过: /a.txt', '/a.txt'), line('error', '/b.txt → c.txt', '/b.txt'),
        line('success', '批量重命名完成'), line('success', '/x.txt → y.txt', '/x.txt')],
      paths: ['/a.txt', '/b.txt'],
      names: ['a.txt', 'b.txt'],
    },
    {
      name: 'a name holding the arrow is read whole',
      sources: [file('/a → b.txt')],
      logs: [renamedLine('/a → b.txt', 'c → d.txt')],
      paths: ['/c → d.txt'],
      names: ['c → d.txt'],
    },
    {
      name: 'a source inside a renamed folder moves with it, in the order of the renames',
      sources: [file('/季', 1), file('/季/集.mp4')],
      logs: [renamedLine('/季/集.mp4', 'E01.mp4'), renamedLine('/季', 'Season 1')],
      paths: ['/Season 1', '/Season 1/E01.mp4'],
      names: ['Season 1', 'E01.mp4'],
    },
    {
      name: 'a folder whose name only begins like a renamed one stays',
      sources: [file('/季二', 1)],
      logs: [renamedLine('/季', 'Season 1')],
      paths: ['/季二'],
      names: ['季二'],
    },
  ])('$name', ({ sources, logs, paths, names }) => {
    const after = renamedSources(sources, logs);
    expect(after.map((f) => f.path)).toEqual(paths);
    expect(after.map((f) => f.server_filename)).toEqual(names);
    expect(after.map((f) => f.fs_id)).toEqual(sources.map((f) => f.fs_id));
  });

  it('answers the same list when nothing was renamed', () => {
    const sources = [file('/a.txt')];
    expect(renamedSources(sources, [line('info', '收集完成，共 1 个文件/目录')])).toBe(sources);
  });
});
