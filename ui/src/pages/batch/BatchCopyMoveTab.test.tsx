// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { BatchOperationsProvider, useBatchOperations } from '../../providers/BatchOperationsProvider';
import { stubMatchMedia } from '../../testing/antdJsdom';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));
vi.mock('../../providers/FileManagementProvider', () => ({
  useFileManagement: () => ({ currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' }),
}));

const { BatchCopyMoveTab } = await import('./BatchCopyMoveTab');

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

function Filled({ targets }: { targets: string[] }) {
  const form = useBatchOperations();
  useEffect(() => {
    form.setCopySourceFiles([
      { fs_id: 1, path: '/a', server_filename: 'a', isdir: 1, size: 0 },
      { fs_id: 2, path: '/b.txt', server_filename: 'b.txt', isdir: 0, size: 3 },
    ]);
    form.setCopyFileTypes(' pdf , txt ');
    form.setCopyTargetDirs(targets);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return <BatchCopyMoveTab operation="copy" />;
}

async function renderTab(targets: string[]) {
  vi.mocked(invoke).mockImplementation(async (command: string) => (command === 'batch_copy_files' ? 'c-1' : null));
  render(<App><BatchOperationsProvider><Filled targets={targets} /></BatchOperationsProvider></App>);
  await act(async () => {});
}
const calls = (name: string) => vi.mocked(invoke).mock.calls.filter(([command]) => command === name);

describe('the copy tab', { timeout: 60_000 }, () => {
  it('starts a copy with the typed filter and offers a stop while it runs', async () => {
    await renderTab(['/t1', '/t2']);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /开始复制/ })); });
    expect(calls('batch_copy_files')).toEqual([['batch_copy_files', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', sourcePaths: ['/a', '/b.txt'], targetDirs: ['/t1', '/t2'],
      options: { recursive: true, file_types: ['pdf', 'txt'], target_type: 'all' }, conflictAction: 'skip',
    }]]);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /取\s*消/ })); });
    expect(calls('stop_batch_task')).toEqual([['stop_batch_task', { taskId: 'c-1' }]]);
  });

  it('says beside the conflict policy that a same-named folder is merged, not replaced', async () => {
    await renderTab(['/t1']);
    const row = screen.getByText('文件已存在时').parentElement!;
    fireEvent.mouseEnter(row.querySelector('.anticon-question-circle')!);
    expect(await screen.findByText(
      '当目标目录中已存在同名文件时的处理策略。覆盖只覆盖同名文件；同名文件夹不会被替换，而是合并：其中的文件按所选方式处理，目标文件夹中原有的其他文件保留',
    )).toBeTruthy();
  });

  it('asks for a target folder before sending anything', async () => {
    await renderTab([]);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /开始复制/ })); });
    expect(calls('batch_copy_files')).toEqual([]);
    expect(await screen.findByText('请至少添加一个目标文件夹')).toBeTruthy();
  });
});
