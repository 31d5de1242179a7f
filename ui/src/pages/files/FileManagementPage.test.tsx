// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { FileManagementHost } from '../../testing/fileManagementHost';
import { invoke } from '../../bridge/invoke';
import type { FileItem } from '../../types/drive';
import FileManagementPage from './FileManagementPage';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const entry = (fs_id: number, path: string, isdir: number): FileItem =>
  ({ fs_id, path, server_filename: path.split('/').pop()!, isdir, size: 1536, server_mtime: 0 });
const DRIVE: Record<string, FileItem[]> = {
  '/': [entry(1, '/docs', 1), entry(2, '/a.txt', 0)],
  '/docs': [entry(3, '/docs/b.pdf', 0)],
};

// Listings answer at once unless the test holds the folder back.
function serve({ held = {} as Record<string, Promise<unknown>>, created = { errno: 0 } as object, createRefusal = '' } = {}) {
  vi.mocked(invoke).mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command === 'list_files') {
      const dir = String(args?.dir);
      if (dir in held) await held[dir];
      return { errno: 0, list: DRIVE[dir] ?? [] };
    }
    if (command === 'create_folder') {
      if (createRefusal) throw createRefusal;
      return { fs_id: 9, path: args?.path, ...created };
    }
    throw `no command ${command}`;
  });
}

const sent = (command: string) => vi.mocked(invoke).mock.calls.filter(([name]) => name === command).map(([, a]) => a);
const table = () => document.querySelector('.file-list .ant-table') as HTMLElement;
const toasts = () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);

async function show(bdstoken: Promise<string> = Promise.resolve('T')) {
  render(<FileManagementHost bdstoken={bdstoken}><FileManagementPage activeProviderTab="baidu" /></FileManagementHost>);
  await act(async () => {});
}

// The input takes one Enter per key press: down, then up.
async function pressEnter(input: HTMLElement) {
  await act(async () => { fireEvent.keyDown(input, { key: 'Enter', code: 'Enter', keyCode: 13 }); });
  fireEvent.keyUp(input, { key: 'Enter', code: 'Enter', keyCode: 13 });
}

async function openMenuOf(name: string) {
  const row = within(table()).getByText(name).closest('.ant-table-row')!;
  await act(async () => { fireEvent.click(row.querySelector('.file-row-more')!); });
}

describe('FileManagementPage', { timeout: 60_000 }, () => {
  it('shows its placeholders for another drive and for no account', async () => {
    render(<FileManagementHost bdstoken={Promise.resolve('T')}><FileManagementPage activeProviderTab="quark" /></FileManagementHost>);
    expect(screen.getByText('夸克网盘文件管理即将上线')).toBeTruthy();
    cleanup();
    render(<FileManagementHost account={null} bdstoken={Promise.resolve('T')}>
      <FileManagementPage activeProviderTab="baidu" /></FileManagementHost>);
    expect(screen.getByText('请先在标题栏选择一个百度网盘账户')).toBeTruthy();
  });

  it('without a bdstoken every write, row 复制 and 移动 included, only warns', async () => {
    serve();
    await show(new Promise(() => {}));
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /新建文件夹/ })); });
    for (const item of ['复制', '移动']) {
      await openMenuOf('a.txt');
      const menu = [...document.querySelectorAll('.ant-dropdown:not(.ant-dropdown-hidden)')].at(-1) as HTMLElement;
      await act(async () => { fireEvent.click(within(menu).getByText(item)); });
    }
    expect(toasts().filter((t) => t === '正在获取 bdstoken,请稍后再试').length).toBeGreaterThan(0);
    expect(document.querySelector('.ant-modal')).toBeNull();
    expect(vi.mocked(invoke).mock.calls.every(([name]) => name === 'list_files')).toBe(true);
  });

  it('refuses names the drive would read as paths and creates the folder in the current one', async () => {
    serve({ created: { errno: -6 } });
    await show();
    await act(async () => { fireEvent.click(within(table()).getByText('docs')); });
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /新建文件夹/ })); });
    const input = screen.getByPlaceholderText('请输入文件夹名称');
    for (const name of ['a/b', '..', 'tab\there']) {
      fireEvent.change(input, { target: { value: name } });
      await pressEnter(input);
    }
    expect(sent('create_folder')).toEqual([]);
    expect(toasts()).toContain('名称不能包含“/”或控制字符，也不能是 . 或 ..');
    fireEvent.change(input, { target: { value: ' new ' } });
    await pressEnter(input);
    expect(sent('create_folder')).toEqual([{ bduss: 'B', stoken: 'S', bdstoken: 'T', path: '/docs/ new ' }]);
    expect(toasts()).toContain('创建文件夹失败: 请重新登录');
  });

  it('warns of a creation whose answer was lost and reads the folder again', async () => {
    serve({ createRefusal: '提交后未收到应答，无法确认网盘是否已完成' });
    await show();
    const listed = sent('list_files').length;
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /新建文件夹/ })); });
    const input = screen.getByPlaceholderText('请输入文件夹名称');
    fireEvent.change(input, { target: { value: 'new' } });
    await pressEnter(input);
    await act(async () => {});
    expect(sent('create_folder')).toHaveLength(1);
    expect(toasts()).toContain('创建文件夹：提交后未收到应答，无法确认网盘是否已完成，已刷新列表，请查看结果');
    expect(toasts().some((t) => t?.startsWith('创建文件夹失败'))).toBe(false);
    expect(sent('list_files').length).toBeGreaterThan(listed);
  });

  it('shows only the listing of the folder opened last', async () => {
    let release = () => {};
    serve({ held: { '/docs': new Promise<void>((resolve) => { release = resolve; }) } });
    await show();
    await act(async () => { fireEvent.click(within(table()).getByText('docs')); });
    const tree = document.querySelector('.file-page-tree') as HTMLElement;
    await act(async () => { fireEvent.click(within(tree).getByText('全部文件')); });
    await act(async () => { release(); });
    expect(within(table()).getByText('a.txt')).toBeTruthy();
    expect(within(table()).queryByText('b.pdf')).toBeNull();
    expect(within(table()).getAllByText('1.5 KB')).toHaveLength(1);
  });
});
