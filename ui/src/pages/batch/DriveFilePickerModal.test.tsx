// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { invoke } from '../../bridge/invoke';
import type { FileItem } from '../../types/drive';
import { DriveFilePickerModal } from './DriveFilePickerModal';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); vi.restoreAllMocks(); });

const entry = (fs_id: number, path: string, isdir: number): FileItem =>
  ({ fs_id, path, server_filename: path.split('/').pop()!, isdir, size: 7, server_mtime: 0 });
const DRIVE: Record<string, FileItem[]> = {
  '/': [entry(1, '/docs', 1), entry(2, '/a.txt', 0)],
  '/docs': [entry(3, '/docs/b.pdf', 0), entry(4, '/docs/sub', 1)],
};

function serveDrive(failing: string[] = []) {
  vi.mocked(invoke).mockImplementation(async (command: string, args?: Record<string, unknown>) => {
    if (command !== 'list_files') throw `no command ${command}`;
    const dir = String(args?.dir);
    if (failing.includes(dir)) throw `listing ${dir} refused`;
    return { errno: 0, list: DRIVE[dir] ?? [] };
  });
}
const ACCOUNT = { bduss: 'B', stoken: 'S' };
const listings = () => vi.mocked(invoke).mock.calls.map(([, args]) => args);
const table = () => document.querySelector('.ant-table') as HTMLElement;
const okButton = () => screen.getByRole('button', { name: /确\s*定/ }) as HTMLButtonElement;

async function open(props: Partial<Parameters<typeof DriveFilePickerModal>[0]> = {}) {
  const onConfirm = vi.fn();
  render(<DriveFilePickerModal visible account={ACCOUNT} onCancel={() => {}} onConfirm={onConfirm} {...props} />);
  await act(async () => {});
  return onConfirm;
}

describe('DriveFilePickerModal', { timeout: 60_000 }, () => {
  it('keeps check-box selections across folders and hands them over on 确定', async () => {
    serveDrive();
    const onConfirm = await open({ title: '选择源文件' });
    expect(screen.getByText('选择源文件')).toBeTruthy();
    // The tree's root and the table both list the root folder, with no page keys.
    expect(listings()).toContainEqual({ bduss: 'B', stoken: 'S', dir: '/' });
    expect(listings().every((args) => Object.keys(args ?? {}).sort().join() === 'bduss,dir,stoken')).toBe(true);
    expect(okButton().disabled).toBe(true);

    await act(async () => { fireEvent.click(within(table()).getByText('a.txt')); });
    await act(async () => { fireEvent.click(within(table()).getByText('docs')); });
    await act(async () => { fireEvent.click(within(table()).getByText('b.pdf')); });
    await act(async () => { fireEvent.click(okButton()); });
    expect(onConfirm).toHaveBeenCalledWith([
      { fs_id: 2, path: '/a.txt', server_filename: 'a.txt', isdir: 0, size: 7 },
      { fs_id: 3, path: '/docs/b.pdf', server_filename: 'b.pdf', isdir: 0, size: 7 },
    ]);
  });

  it('offers folders only, one at a time, for a target folder', async () => {
    serveDrive();
    const onConfirm = await open({ multiSelect: false, filterType: 'dirs_only' });
    expect(within(table()).queryByText('a.txt')).toBeNull();
    const row = within(table()).getByText('docs').closest('.ant-table-row')!;
    await act(async () => { fireEvent.click(row); });
    expect(okButton().disabled).toBe(false);
    await act(async () => { fireEvent.click(row); });
    expect(okButton().disabled).toBe(true);
    await act(async () => { fireEvent.click(row); });
    await act(async () => { fireEvent.click(okButton()); });
    expect(onConfirm).toHaveBeenCalledWith([expect.objectContaining({ path: '/docs', isdir: 1 })]);
  });

  it('starts with the given entries selected', async () => {
    serveDrive();
    const onConfirm = await open({ initialFiles: [entry(9, '/elsewhere/x', 0)] });
    expect(okButton().disabled).toBe(false);
    await act(async () => { fireEvent.click(okButton()); });
    expect(onConfirm).toHaveBeenCalledWith([entry(9, '/elsewhere/x', 0)]);
  });

  it('opens a folder from the tree, whose nodes hold folders only', async () => {
    serveDrive();
    await open();
    const tree = document.querySelector('.drive-folder-tree') as HTMLElement;
    expect(within(tree).getByText('全部文件')).toBeTruthy();
    expect(within(tree).queryByText('a.txt')).toBeNull();
    await act(async () => { fireEvent.click(within(tree).getByText('docs')); });
    expect(listings().at(-1)).toEqual({ bduss: 'B', stoken: 'S', dir: '/docs' });
    expect(within(table()).getByText('b.pdf')).toBeTruthy();
  });

  it.each([
    ['/', ['加载目录失败:', '加载文件列表失败:']],
    ['/docs', ['加载子目录失败:']],
  ])('a failed listing of %s goes to the console with its prefix', async (dir, prefixes) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    serveDrive([dir]);
    await open();
    if (dir !== '/') {
      const node = screen.getByText('docs', { selector: '.drive-folder-tree *' }).closest('.ant-tree-treenode')!;
      await act(async () => { fireEvent.click(node.querySelector('.ant-tree-switcher')!); });
    }
    expect(errors.mock.calls.sort()).toEqual(prefixes.sort().map((prefix) => [prefix, `listing ${dir} refused`]));
  });
});
