// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { invoke } from '../../bridge/invoke';
import {
  BatchOperationsProvider, useBatchOperations, type BatchOperationsValue,
} from '../../providers/BatchOperationsProvider';

const session = vi.hoisted(() => ({ value: {} as Record<string, unknown> }));
vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));
vi.mock('../../providers/FileManagementProvider', () => ({ useFileManagement: () => session.value }));

const { BatchCopyMoveTab } = await import('./BatchCopyMoveTab');

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); vi.restoreAllMocks(); });

const ACCOUNT = { currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' };
const SOURCES = [{ fs_id: 1, path: '/a', server_filename: 'a', isdir: 1, size: 0 }];
type Fill = (form: BatchOperationsValue) => void;
const copySources: Fill = (f) => f.setCopySourceFiles(SOURCES);
const moveSources: Fill = (f) => f.setMoveSourceFiles(SOURCES);

function Filled({ fill, tab }: { fill: Fill; tab: 'copy' | 'move' }) {
  const form = useBatchOperations();
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useEffect(() => fill(form), []);
  return <BatchCopyMoveTab operation={tab} />;
}

async function renderTab(tab: 'copy' | 'move', fill: Fill, answer: (command: string) => unknown = () => null) {
  vi.mocked(invoke).mockImplementation(async (command: string) => answer(command));
  render(<App><BatchOperationsProvider><Filled fill={fill} tab={tab} /></BatchOperationsProvider></App>);
  await act(async () => {});
}
const calls = (name: string) => vi.mocked(invoke).mock.calls.filter(([command]) => command === name);
const press = (name: RegExp) => act(async () => { fireEvent.click(screen.getByRole('button', { name })); });

describe('start checks of the copy and move tabs', { timeout: 60_000 }, () => {
  it.each([
    ['copy', 'no account', { currentAccount: null, bdstoken: 'T' }, copySources, '请先选择账户'],
    ['copy', 'no bdstoken', { ...ACCOUNT, bdstoken: null }, copySources, '请先选择账户'],
    ['copy', 'no source', ACCOUNT, (f: BatchOperationsValue) => f.setCopyTargetDirs(['/t']), '请先选择源文件'],
    ['move', 'an empty bdstoken', { ...ACCOUNT, bdstoken: '' }, moveSources, '请先选择账户'],
    ['move', 'no source', ACCOUNT, (f: BatchOperationsValue) => f.setMoveTargetDir('/t'), '请先选择源文件'],
    ['move', 'no target', ACCOUNT, moveSources, '请选择目标文件夹'],
  ] as const)('%s with %s shows its message and sends nothing', async (tab, _, account, fill, text) => {
    session.value = account;
    await renderTab(tab, fill);
    await press(tab === 'copy' ? /开始复制/ : /开始移动/);
    expect(await screen.findByText(text)).toBeTruthy();
    expect([...calls('batch_copy_files'), ...calls('batch_move_files')]).toEqual([]);
  });
});

describe('the move tab', { timeout: 60_000 }, () => {
  const fill: Fill = (f) => {
    f.setMoveSourceFiles(SOURCES);
    f.setMoveFileTypes('   ');
    f.setMoveTargetDir('/dest');
  };

  it('moves into its one folder with skip and newcopy only', async () => {
    session.value = ACCOUNT;
    await renderTab('move', fill, (command) => (command === 'batch_move_files' ? 'm-1' : null));
    expect(screen.getByText('/dest').tagName).toBe('B');
    await act(async () => { fireEvent.mouseDown(screen.getByRole('combobox')); });
    const options = [...document.querySelectorAll('.ant-select-item-option-content')].map((o) => o.textContent);
    expect(options).toEqual(['跳过', '生成副本']);

    await press(/开始移动/);
    expect(calls('batch_move_files')).toEqual([['batch_move_files', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', sourcePaths: ['/a'], targetDir: '/dest',
      options: { recursive: false, target_type: 'all' }, conflictAction: 'skip',
    }]]);
    expect(await screen.findByText('批量移动任务已启动')).toBeTruthy();
  });

  it('logs a refused start with its prefix and shows 启动任务失败 with the reason', async () => {
    session.value = ACCOUNT;
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderTab('move', fill, (command) => {
      if (command === 'batch_move_files') throw '参数错误: sourcePaths';
      return null;
    });
    await press(/开始移动/);
    expect(errors).toHaveBeenCalledWith('启动批量移动失败:', '参数错误: sourcePaths');
    expect(await screen.findByText('启动任务失败: 参数错误: sourcePaths')).toBeTruthy();
    expect((screen.getByRole('button', { name: /开始移动/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('sends one start while the first is still answering', async () => {
    session.value = ACCOUNT;
    let answer: (id: string) => void = () => {};
    await renderTab('move', fill, (command) =>
      (command === 'batch_move_files' ? new Promise((resolve) => { answer = resolve; }) : null));
    await press(/开始移动/);
    await press(/开始移动/);
    await act(async () => answer('m-1'));
    expect(calls('batch_move_files')).toHaveLength(1);
    expect(await screen.findByText('批量移动任务已启动')).toBeTruthy();
  });
});
