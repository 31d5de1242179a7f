// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from 'antd';
import type { ReactElement } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { invoke } from '../../bridge/invoke';
import { copyText } from '../../common/clipboard';
import { BatchOperationsProvider } from '../../providers/BatchOperationsProvider';
import type { FileItem } from '../../types/drive';

const session = vi.hoisted(() => ({ value: {} as Record<string, unknown> }));
const picks = vi.hoisted(() => ({ next: [] as unknown[][] }));
const handlers = vi.hoisted(() => new Map<string, (event: { event: string; payload: unknown }) => void>());
vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', () => ({
  listen: vi.fn(async (name: string, handler: (event: { event: string; payload: unknown }) => void) => {
    handlers.set(name, handler);
    return () => handlers.delete(name);
  }),
}));
vi.mock('../../common/clipboard', () => ({ copyText: vi.fn(async () => true) }));
vi.mock('../../providers/FileManagementProvider', () => ({ useFileManagement: () => session.value }));
// The picker hands over the next prepared selection.
vi.mock('./DriveFilePickerModal', () => ({
  DriveFilePickerModal: ({ visible, title, onConfirm }: { visible: boolean; title: string; onConfirm: (f: unknown[]) => void }) =>
    (visible ? <button type="button" onClick={() => onConfirm(picks.next.shift() ?? [])}>{`picked:${title}`}</button> : null),
}));

const { BatchShareTab } = await import('./BatchShareTab');
const { BatchTaskStore } = await import('./batchTaskStore');
const { BatchTaskStoreContext } = await import('../../providers/BatchTaskProvider');
const { BatchCleanAdsTab } = await import('./BatchCleanAdsTab');
const { BatchInsertAdsTab } = await import('./BatchInsertAdsTab');
const { KEYWORD_PLACEHOLDER } = await import('./KeywordField');

beforeAll(stubMatchMedia);
beforeEach(() => { session.value = { currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' }; });
afterEach(() => {
  cleanup();
  vi.mocked(invoke).mockReset();
  vi.mocked(copyText).mockClear();
  handlers.clear();
  picks.next = [];
});

const dir = (path: string): FileItem => ({ fs_id: path.length, path, server_filename: path.slice(1), isdir: 1, size: 0 });
const file = (fs_id: number, path: string): FileItem =>
  ({ fs_id, path, server_filename: path.split('/').pop()!, isdir: 0, size: 1 });

async function renderTab(tab: ReactElement, started = 'task-1') {
  vi.mocked(invoke).mockImplementation(async (command: string) => (command.startsWith('batch_') ? started : null));
  render(<App><BatchOperationsProvider>{tab}</BatchOperationsProvider></App>);
  await act(async () => {});
}
const calls = (name: string) => vi.mocked(invoke).mock.calls.filter(([command]) => command === name);
const press = (name: RegExp | string) => act(async () => { fireEvent.click(screen.getByRole('button', { name })); });
const choose = (name: string) => act(async () => { fireEvent.click(screen.getByRole('radio', { name })); });
const tagTexts = () => [...document.querySelectorAll('.batch-tags .ant-tag')].map((t) => t.textContent);

async function pick(button: string, title: string, ...selections: FileItem[][]) {
  for (const selection of selections) {
    picks.next.push(selection);
    await press(button);
    await press(`picked:${title}`);
  }
}

const keywordArea = () => screen.getByPlaceholderText(KEYWORD_PLACEHOLDER) as HTMLTextAreaElement;

async function addKeywordText(text: string, by: 'enter' | 'button' = 'enter') {
  const area = keywordArea();
  await act(async () => { fireEvent.change(area, { target: { value: text } }); });
  if (by === 'enter') await act(async () => { fireEvent.keyDown(area, { key: 'Enter', keyCode: 13 }); });
  else await press(/添\s*加$/);
}

describe('the share, clean-ads and insert-ads tabs', { timeout: 60_000 }, () => {
  it('merge picked folders in the order of their first pick', async () => {
    await renderTab(<BatchShareTab />);
    expect(screen.getByText('尚未选择目标目录')).toBeTruthy();
    await pick('选择目录', '选择目标目录', [dir('/a'), dir('/b')], [dir('/b'), dir('/c'), dir('/a')]);
    expect(tagTexts()).toEqual(['/a', '/b', '/c']);
  });

  it('take keywords line by line from the modal, which closes once they are added', async () => {
    await renderTab(<BatchCleanAdsTab />);
    expect(screen.getByText('尚未添加清理关键词')).toBeTruthy();
    const modalOpen = () => document.querySelector('.ant-modal-wrap:not([style*="display: none"]) .ant-modal') !== null;
    await press('添加关键词');
    await addKeywordText('  ad \n\n 广告 \nad');
    expect(tagTexts()).toEqual(['ad', '广告']);
    expect(modalOpen()).toBe(false);

    // Nothing typed adds nothing and leaves the dialog open; 添加 adds as Enter does.
    await press('添加关键词');
    expect(screen.getByText('已添加关键词：')).toBeTruthy();
    await addKeywordText('  \n ', 'button');
    expect(modalOpen()).toBe(true);
    await addKeywordText('新词', 'button');
    expect(tagTexts()).toEqual(['ad', '广告', '新词']);
    expect(modalOpen()).toBe(false);

    // Closed by its cross, the dialog forgets what was typed.
    await press('添加关键词');
    await act(async () => { fireEvent.change(keywordArea(), { target: { value: 'left over' } }); });
    await act(async () => { fireEvent.click(document.querySelector('.ant-modal-close')!); });
    await press('添加关键词');
    expect(keywordArea().value).toBe('');
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    expect([...modal.querySelectorAll('.ant-tag')].map((t) => t.textContent)).toEqual(['ad', '广告', '新词']);
  });

  it.each([
    ['share, no account', () => <BatchShareTab />, async () => {}, /开始分享/, '请先选择账户'],
    ['share, no folder', () => <BatchShareTab />, async () => {}, /开始分享/, '请至少选择一个目标目录'],
    ['share, a short password', () => <BatchShareTab />, async () => {
      await pick('选择目录', '选择目标目录', [dir('/a')]);
      await choose('自定义');
      await act(async () => { fireEvent.change(screen.getByPlaceholderText('输入4位密码'), { target: { value: 'ab1' } }); });
    }, /开始分享/, '自定义密码必须为4位'],
    ['share, a password of other characters', () => <BatchShareTab />, async () => {
      await pick('选择目录', '选择目标目录', [dir('/a')]);
      await choose('自定义');
      await act(async () => { fireEvent.change(screen.getByPlaceholderText('输入4位密码'), { target: { value: 'ab!2' } }); });
    }, /开始分享/, '分享密码必须为4位字母或数字'],
    ['clean-ads, no keyword', () => <BatchCleanAdsTab />, async () => {
      await pick('选择目标目录', '选择目标目录', [dir('/a')]);
    }, /开始清理/, '请至少添加一个清理关键词'],
    ['clean-ads, no folder', () => <BatchCleanAdsTab />, async () => {
      await press('添加关键词');
      await addKeywordText('ad');
    }, /开始清理/, '请至少选择一个目标目录'],
    ['insert-ads, no advertisement', () => <BatchInsertAdsTab />, async () => {
      await pick('选择目标目录', '选择目标目录', [dir('/a')]);
    }, /开始插广告/, '请先选择广告文件或目录'],
    ['insert-ads, no folder', () => <BatchInsertAdsTab />, async () => {
      await pick('选择广告文件', '选择广告文件', [file(1, '/ads/a.jpg')]);
    }, /开始插广告/, '请至少选择一个目标目录'],
  ])('check before starting: %s', async (name, tab, fill, start, text) => {
    if (name.endsWith('no account')) session.value = { currentAccount: null, bdstoken: 'T' };
    await renderTab(tab());
    await fill();
    await press(start);
    expect(await screen.findByText(text)).toBeTruthy();
    expect(vi.mocked(invoke).mock.calls.filter(([command]) => String(command).startsWith('batch_'))).toEqual([]);
  });

  it('share with its settings, in random mode without the custom text', async () => {
    await renderTab(<BatchShareTab />, 's-1');
    await pick('选择目录', '选择目标目录', [dir('/a'), dir('/b')]);
    await act(async () => { fireEvent.click(screen.getByRole('switch', { name: '递归文件' })); });
    await choose('永久');
    await choose('自定义');
    await act(async () => { fireEvent.change(screen.getByPlaceholderText('输入4位密码'), { target: { value: 'zz' } }); });
    await choose('随机');
    await press(/开始分享/);
    expect(calls('batch_share_files')).toEqual([['batch_share_files', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', targetDirs: ['/a', '/b'], recursiveDirs: false, recursiveFiles: true,
      sharePeriod: 0, sharePwd: '',
    }]]);
    expect(await screen.findByText('批量分享任务已启动')).toBeTruthy();
    expect(screen.getByRole('button', { name: /取\s*消/ })).toBeTruthy();
  });

  // The clean-ads tab with keywords and a folder, its scan answering `scan` (a promise the test may hold back).
  async function readyToClean(scan: () => Promise<unknown>) {
    await renderTab(<BatchCleanAdsTab />, 'c-1');
    vi.mocked(invoke).mockImplementation(async (command: string) =>
      (command === 'scan_clean_ads' ? scan() : command.startsWith('batch_') ? 'c-1' : null));
    await press('添加关键词');
    await addKeywordText('广告\nAD');
    await pick('选择目标目录', '选择目标目录', [dir('/x')]);
    await act(async () => { fireEvent.click(screen.getByRole('switch', { name: '递归扫描' })); });
  }
  const okButton = () => screen.getByRole('button', { name: '确认清理' }) as HTMLButtonElement;
  const SCAN = { matches: [{ path: '/x/AD', is_dir: true }, { path: '/x/y/广告.txt', is_dir: false }],
    scanned_folders: 3, failed_folders: 1 };

  it('clean what the scan listed, once the user has seen the list', async () => {
    let answer: (scan: unknown) => void = () => {};
    await readyToClean(() => new Promise((resolve) => { answer = resolve; }));
    await press(/开始清理/);
    expect(calls('scan_clean_ads')).toEqual([['scan_clean_ads', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', targetDirs: ['/x'], recursive: true, keywords: ['广告', 'AD'],
    }]]);
    // Nothing goes before the user has seen what will be deleted and agreed.
    const confirm = document.querySelector('.ant-modal-confirm')!;
    expect(confirm.textContent).toContain('正在扫描匹配项，尚未删除任何文件…');
    expect(okButton().disabled).toBe(true);
    expect(confirm.textContent).toContain('递归扫描：目标目录及其所有子目录');
    expect(confirm.textContent).not.toContain('该关键词几乎匹配所有文件');
    await act(async () => { answer(SCAN); });
    expect(confirm.textContent).toContain('将删除以下 2 项（1 个文件，1 个目录）：');
    expect([...confirm.querySelectorAll('[data-testid="clean-ads-matches"] li')].map((li) => li.textContent))
      .toEqual(['目录及其全部内容/x/AD', '/x/y/广告.txt']);
    expect(confirm.textContent).toContain('1 个目录扫描失败，其中的文件不会被清理');
    expect(calls('batch_clean_ads')).toEqual([]);
    await press('确认清理');
    expect(calls('batch_clean_ads')).toEqual([['batch_clean_ads', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', targetDirs: ['/x'], recursive: true, keywords: ['广告', 'AD'],
      confirmedPaths: ['/x/AD', '/x/y/广告.txt'],
    }]]);
    expect(await screen.findByText('批量清理广告任务已启动')).toBeTruthy();
  });

  it.each([
    ['nothing matched', async () => ({ matches: [], scanned_folders: 2, failed_folders: 0 }),
      '未找到名称包含关键词的文件或目录，无需清理'],
    ['the scan failed', async () => { throw '扫描广告文件失败: 列出目录 /x 失败: 网络错误'; },
      '扫描失败: 扫描广告文件失败: 列出目录 /x 失败: 网络错误'],
  ])('start nothing when %s', async (_, scan, shown) => {
    await readyToClean(scan);
    await press(/开始清理/);
    await act(async () => {});
    expect(document.querySelector('.ant-modal-confirm')!.textContent).toContain(shown);
    expect(okButton().disabled).toBe(true);
    await press(/^取\s*消$/);
    expect(calls('batch_clean_ads')).toEqual([]);
  });

  it('insert with its arguments', async () => {
    await renderTab(<BatchInsertAdsTab />, 'i-1');
    await pick('选择广告文件', '选择广告文件', [file(1, '/ads/a.jpg'), file(2, '/ads/b.jpg')], [file(2, '/ads/b.jpg')]);
    expect(document.querySelector('.batch-count')?.textContent).toBe('已选择 2 项');
    await pick('选择目标目录', '选择目标目录', [dir('/t')]);
    await press(/开始插广告/);
    expect(calls('batch_insert_ads')).toEqual([['batch_insert_ads', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', sourcePaths: ['/ads/a.jpg', '/ads/b.jpg'], targetDirs: ['/t'],
      recursive: false, keywords: [], conflictAction: 'skip',
    }]]);
    expect(await screen.findByText('批量插广告任务已启动')).toBeTruthy();
  });

  it('list the share results as they come and copy one or all links', async () => {
    await renderTab(<BatchShareTab />, 's-1');
    await pick('选择目录', '选择目标目录', [dir('/a')]);
    await press(/开始分享/);
    const send = (payload: unknown) => act(async () => handlers.get('batch-share-result-s-1')!({ event: 'x', payload }));
    await send({ path: '/a/x.txt', link: 'https://pan.example/s/1x', pwd: 'ab12', status: 'success', error: null });
    await send({ path: '/a/y.txt', link: '', pwd: 'cd34', status: 'error', error: '创建分享链接: 文件创建失败' });
    await send({ path: '/a/z', link: 'https://pan.example/s/1z', pwd: 'ef56', status: 'success', error: null });
    expect(screen.getByText('共 3 条，成功 2，失败 1')).toBeTruthy();
    const rows = [...document.querySelectorAll('.batch-share-results tbody tr.ant-table-row')] as HTMLElement[];
    expect(rows).toHaveLength(3);
    expect(within(rows[1]).getByText('创建分享链接: 文件创建失败')).toBeTruthy();
    expect(within(rows[1]).getByText('-')).toBeTruthy();
    expect(within(rows[0]).getByText('ab12')).toBeTruthy();

    await act(async () => { fireEvent.click(within(rows[2]).getByRole('button', { name: '复制链接' })); });
    expect(copyText).toHaveBeenLastCalledWith('https://pan.example/s/1z?pwd=ef56');
    expect(await screen.findByText('已复制到剪贴板')).toBeTruthy();
    vi.mocked(copyText).mockResolvedValueOnce(false);
    await press('复制全部链接');
    expect(copyText).toHaveBeenLastCalledWith(
      '/a/x.txt\thttps://pan.example/s/1x?pwd=ab12\n/a/z\thttps://pan.example/s/1z?pwd=ef56');
    expect(await screen.findByText('复制失败')).toBeTruthy();
  });

  it('show the results of their task again when the page is opened again', async () => {
    const store = new BatchTaskStore();
    const page = () => <BatchTaskStoreContext.Provider value={store}><BatchShareTab /></BatchTaskStoreContext.Provider>;
    await renderTab(page(), 's-2');
    await pick('选择目录', '选择目标目录', [dir('/a')]);
    await press(/开始分享/);
    const send = (payload: unknown) => act(async () => handlers.get('batch-share-result-s-2')!({ event: 'x', payload }));
    await send({ path: '/a/x.txt', link: 'https://pan.example/s/1x', pwd: 'ab12', status: 'success', error: null });
    cleanup();
    await renderTab(page(), 's-2');
    await send({ path: '/a/y.txt', link: 'https://pan.example/s/1y', pwd: 'cd34', status: 'success', error: null });
    expect(screen.getByText('共 2 条，成功 2，失败 0')).toBeTruthy();
  });
});
