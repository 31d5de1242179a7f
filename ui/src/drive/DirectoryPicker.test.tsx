// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';
import { invoke } from '../bridge/invoke';
import type { DriveAccount, FileItem } from '../types/drive';
import { DirectoryPicker, type SelectionType } from './DirectoryPicker';

vi.mock('../bridge/invoke', () => ({ invoke: vi.fn() }));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const entry = (fs_id: number, path: string, isdir: number, size = 0): FileItem =>
  ({ fs_id, path, server_filename: path.split('/').pop()!, isdir, size, server_mtime: 0 });
// "/many" holds 150 files: the drive answers them 100 to a page.
const MANY = Array.from({ length: 150 }, (_, i) => entry(1000 + i, `/many/f${i}`, 0, i));

function serveDrive() {
  vi.mocked(invoke).mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command !== 'list_files') throw `no command ${command}`;
    const dir = String(args?.dir);
    if (dir === '/many') {
      const page = Number(args?.page ?? 1);
      // The second page repeats the first page's last entry, as a drive whose folder changed would.
      return { errno: 0, list: page === 1 ? MANY.slice(0, 100) : MANY.slice(99, 150) };
    }
    if (dir === '/') return { errno: 0, list: [entry(1, '/docs', 1), entry(2, '/empty.txt', 0, 0), entry(3, '/many', 1)] };
    return { errno: 0, list: [entry(4, `${dir}/big.iso`, 0, 3 * 1024 ** 4)] };
  });
}

const ACCOUNT = { bduss: 'B', stoken: 'S' };

function Host({ selection = true, type = 'checkbox' as SelectionType, hint = false, start = '/' }) {
  const [path, setPath] = useState(start);
  const [files, setFiles] = useState<FileItem[]>([]);
  return (
    <DirectoryPicker account={ACCOUNT} currentPath={path} onPathChange={setPath} selectionType={type}
      selectedKeys={files.map((f) => f.fs_id)} selectedFiles={files} enablePathSelection={hint}
      onSelect={selection ? (_, picked) => setFiles(picked) : undefined} />
  );
}

const table = () => document.querySelector('.directory-picker-main .ant-table') as HTMLElement;
const rowOf = (name: string) => within(table()).getByText(name).closest('tr')!;

async function show(props: Parameters<typeof Host>[0] = {}) {
  serveDrive();
  render(<Host {...props} />);
  await act(async () => {});
}

describe('DirectoryPicker', { timeout: 60_000 }, () => {
  it('counts the selection, hints at the current folder and shows its own sizes', async () => {
    await show({ hint: true });
    // The tree and the table each list the root once.
    expect(vi.mocked(invoke).mock.calls.filter(([, args]) => args?.dir === '/')).toHaveLength(2);
    expect(screen.getByText('（可选择下方文件夹，或直接确定选择当前路径）')).toBeTruthy();
    expect(within(rowOf('empty.txt')).getByText('0 B')).toBeTruthy();
    await act(async () => { fireEvent.click(rowOf('empty.txt')); });
    expect(document.querySelector('.directory-picker-count')!.textContent).toBe('已选择 1 项');
    expect(screen.queryByText('（可选择下方文件夹，或直接确定选择当前路径）')).toBeNull();
    await act(async () => { fireEvent.click(within(table()).getByText('docs')); });
    expect(within(rowOf('big.iso')).getByText('3072 GB')).toBeTruthy();
  });

  it('without onSelect only browses: no selection column, no count, a click selects nothing', async () => {
    await show({ selection: false });
    expect(document.querySelector('.ant-table-selection-column')).toBeNull();
    expect(document.querySelector('.directory-picker-count')).toBeNull();
    await act(async () => { fireEvent.click(rowOf('empty.txt')); });
    expect(document.querySelector('.ant-checkbox-checked')).toBeNull();
    await act(async () => { fireEvent.doubleClick(rowOf('docs')); });
    expect(within(table()).getByText('big.iso')).toBeTruthy();
  });

  it('radio mode: ticking a second row replaces the first', async () => {
    await show({ type: 'radio' });
    const radioOf = (name: string) => rowOf(name).querySelector('input[type=radio]') as HTMLInputElement;
    await act(async () => { fireEvent.click(radioOf('empty.txt')); });
    await act(async () => { fireEvent.click(radioOf('docs')); });
    expect(radioOf('docs').checked).toBe(true);
    expect(radioOf('empty.txt').checked).toBe(false);
    expect(document.querySelector('.directory-picker-count')!.textContent).toBe('已选择 1 项');
  });

  it('pages on with 加载更多, never showing an entry twice', async () => {
    await show({ start: '/many' });
    expect(table().querySelectorAll('tbody tr.ant-table-row')).toHaveLength(100);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '加载更多' })); });
    expect(table().querySelectorAll('tbody tr.ant-table-row')).toHaveLength(150);
    expect(vi.mocked(invoke).mock.calls.filter(([, args]) => args?.dir === '/many').map(([, args]) => args))
      .toEqual([{ bduss: 'B', stoken: 'S', dir: '/many' }, { bduss: 'B', stoken: 'S', dir: '/many', page: 2, num: 100 }]);
    expect(screen.queryByRole('button', { name: '加载更多' })).toBeNull();
  });

  // Parents hand down the account value they hold; a stored row read again is a new value of the same sign-in.
  it.each([
    ['a new value of the same sign-in lists nothing again', { ...ACCOUNT }, []],
    ['a new sign-in lists the folder and the tree afresh with its cookies', { bduss: 'B2', stoken: 'S2' },
      [{ bduss: 'B2', stoken: 'S2', dir: '/' }, { bduss: 'B2', stoken: 'S2', dir: '/' }]],
  ])('%s', async (_, next: DriveAccount, asked) => {
    serveDrive();
    const picker = (account: DriveAccount) => <DirectoryPicker account={account} currentPath="/" onPathChange={() => {}} />;
    const { rerender } = render(picker(ACCOUNT));
    await act(async () => {});
    vi.mocked(invoke).mockClear();
    rerender(picker(next));
    await act(async () => {});
    expect(vi.mocked(invoke).mock.calls.map(([, args]) => args)).toEqual(asked);
    expect(within(table()).getByText('empty.txt')).toBeTruthy();
  });
});
