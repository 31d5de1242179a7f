// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../../bridge/invoke';
import { stubMatchMedia } from '../../../testing/antdJsdom';
import { friendCacheKey, groupCacheKey } from '../sourceCache';
import { FriendFolderDialog } from './FriendFolderDialog';
import { FriendPicker } from './FriendPicker';
import { GroupFolderDialog } from './GroupFolderDialog';
import { GroupPicker } from './GroupPicker';

vi.mock('../../../bridge/invoke', () => ({ invoke: vi.fn() }));

// Answers and toasts come late on a busy machine.
configure({ asyncUtilTimeout: 10_000 });
beforeAll(stubMatchMedia);
beforeEach(() => localStorage.clear());
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const calls = (command: string) => vi.mocked(invoke).mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const settle = () => act(async () => {});
const okButton = () => screen.getByText(/^确\s?定$/, { selector: 'button span' }).closest('button') as HTMLButtonElement;
const MINUTE = 60_000;
const ACCOUNT = { uk: 1001, bduss: 'B', stoken: 'S' };

describe('FriendPicker', { timeout: 120_000 }, () => {
  const friend = (uk: number, uname: string, remark = '') => ({ uk, uname, remark, avatar_url: null });

  it.each([
    ['59 minutes old: shown, no request', 59, 0],
    ['61 minutes old: shown and refreshed behind it', 61, 1],
  ])('a cached list %s', async (_, minutes, requests) => {
    localStorage.setItem(friendCacheKey(1001), JSON.stringify({ data: [friend(5, '缓存的好友')],
      timestamp: Date.now() - minutes * MINUTE, accountUk: 1001 }));
    vi.mocked(invoke).mockResolvedValue({ errno: 0, records: [friend(6, '新好友')], has_more: 0 });
    render(<App><FriendPicker visible account={ACCOUNT} onCancel={() => {}} onConfirm={() => {}} /></App>);
    expect(screen.getByText('缓存的好友')).toBeTruthy();
    await settle();
    expect(calls('list_baidu_friends')).toHaveLength(requests);
  });

  it('loads without a cache, stores the list, searches by uk and hands over the chosen friend', async () => {
    vi.mocked(invoke).mockResolvedValue({ errno: 0, records: [friend(12345, '小明', '同事'), friend(777, '小红')], has_more: 0 });
    const onConfirm = vi.fn();
    render(<App><FriendPicker visible account={ACCOUNT} onCancel={() => {}} onConfirm={onConfirm} /></App>);
    await settle();
    expect(calls('list_baidu_friends')).toEqual([{ bduss: 'B', stoken: 'S', start: 0, limit: 100 }]);
    expect(JSON.parse(localStorage.getItem(friendCacheKey(1001))!).data).toHaveLength(2);
    expect(okButton().disabled).toBe(true);
    fireEvent.change(screen.getByPlaceholderText('搜索好友（昵称、用户名、备注）'), { target: { value: '123' } });
    expect(screen.queryByText('小红')).toBeNull();
    fireEvent.click(screen.getByText('小明'));
    fireEvent.click(okButton());
    expect(onConfirm).toHaveBeenCalledWith(friend(12345, '小明', '同事'));
  });

  it('says a refused page with its errno', async () => {
    vi.mocked(invoke).mockResolvedValue({ errno: 2, records: [], has_more: 0 });
    render(<App><GroupPicker visible account={ACCOUNT} onCancel={() => {}} onConfirm={() => {}} /></App>);
    expect(await screen.findByText('获取群组列表失败: errno=2')).toBeTruthy();
    expect(localStorage.getItem(groupCacheKey(1001))).toBeNull();
  });
});

describe('folder dialogs', { timeout: 120_000 }, () => {
  const entry = (fs_id: string, path: string, isdir = 1) =>
    ({ fs_id, path, server_filename: path.split('/').pop()!, isdir, size: 0 });

  it('offers a friend\'s one-folder messages and returns folders ticked in two places', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
      if (command === 'list_baidu_friend_sessions') {
        return { errno: 0, records: { has_more: 0, cursor: '', list: [
          { msg_id: 'm1', from_uk: 7, to_uk: 1, from_uname: 'f', to_uname: 'me', filelist: { list: [entry('10', '/电影')], total: 1 } },
          { msg_id: 'm2', from_uk: 7, to_uk: 1, from_uname: 'f', to_uname: 'me',
            filelist: { list: [entry('11', '/a'), entry('12', '/b')], total: 2 } },
          { msg_id: 'm3', from_uk: 1, to_uk: 7, from_uname: 'me', to_uname: 'f', filelist: { list: [entry('13', '/我的')], total: 1 } },
        ] } };
      }
      if (command === 'list_baidu_friend_files_cmd' && args.fsId === '10') {
        return { errno: 0, has_more: 0, records: [entry('20', '/电影/动作'), entry('21', '/电影/海报.jpg', 0)] };
      }
      return { errno: 0, has_more: 0, records: [] };
    });
    const onConfirm = vi.fn();
    render(<App><FriendFolderDialog visible friendUk={7} rootName="小明" account={ACCOUNT} onCancel={() => {}}
      onConfirm={onConfirm} /></App>);
    await settle();
    const rows = () => document.querySelectorAll('.ant-modal .ant-table-tbody tr.ant-table-row');
    expect(rows()).toHaveLength(1);
    fireEvent.click(rows()[0]);
    fireEvent.doubleClick(rows()[0]);
    await settle();
    expect(calls('list_baidu_friend_files_cmd')[0]).toEqual(
      { bduss: 'B', stoken: 'S', fromUk: 7, toUk: 1, msgId: 'm1', fsId: '10', page: 1, num: 100 });
    expect(rows()).toHaveLength(1);
    fireEvent.click(rows()[0]);
    expect(screen.getByText('已选择 2 项')).toBeTruthy();
    fireEvent.click(okButton());
    expect(onConfirm.mock.calls[0][0].map((e: { path: string }) => e.path)).toEqual(['/电影', '/电影/动作']);
    expect(onConfirm.mock.calls[0][0][1]).toEqual(
      { msg_id: 'm1', fs_id: '20', path: '/电影/动作', server_filename: '动作', from_uk: 7, to_uk: 1 });
  });

  // A folder of 250 entries in pages of 100: files, with a folder on page 1 and one on page 3.
  const bigFolder = (prefix: string, page: number) => {
    const all = Array.from({ length: 250 }, (_, i) => (i === 5 || i === 240
      ? entry(String(500 + i), `${prefix}/目录${i}`) : entry(String(500 + i), `${prefix}/文件${i}.txt`, 0)));
    return { errno: 0, has_more: page * 100 < all.length ? 1 : 0, records: all.slice((page - 1) * 100, page * 100) };
  };
  const oneLibrary = { errno: 0, records: { has_more: 0, cursor: '', list: [
    { msg_id: 'm1', from_uk: 7, to_uk: 1, from_uname: 'f', to_uname: 'me', filelist: { list: [entry('10', '/电影')], total: 1 } },
  ] } };

  it('reaches a friend\'s sub-folder on the third page of its folder', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
      if (command === 'list_baidu_friend_sessions') return oneLibrary;
      return bigFolder('/电影', Number(args.page));
    });
    const onConfirm = vi.fn();
    render(<App><FriendFolderDialog visible friendUk={7} rootName="小明" account={ACCOUNT} onCancel={() => {}}
      onConfirm={onConfirm} /></App>);
    await settle();
    fireEvent.doubleClick(document.querySelector('.ant-modal .ant-table-tbody tr.ant-table-row')!);
    await settle();
    expect(calls('list_baidu_friend_files_cmd').map((call) => [call!.page, call!.num])).toEqual([[1, 100], [2, 100], [3, 100]]);
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    fireEvent.click(within(modal).getByText('目录240').closest('tr')!);
    fireEvent.click(okButton());
    expect(onConfirm.mock.calls[0][0].map((e: { path: string }) => e.path)).toEqual(['/电影/目录240']);
    expect(within(modal).getByText('目录5')).toBeTruthy();
  });

  it('keeps the friend\'s folder it showed when a later page of the next one is refused', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
      if (command === 'list_baidu_friend_sessions') return oneLibrary;
      return Number(args.page) === 2 ? { errno: 2, has_more: 0, records: [] } : bigFolder('/电影', Number(args.page));
    });
    render(<App><FriendFolderDialog visible friendUk={7} rootName="小明" account={ACCOUNT} onCancel={() => {}}
      onConfirm={() => {}} /></App>);
    await settle();
    fireEvent.doubleClick(document.querySelector('.ant-modal .ant-table-tbody tr.ant-table-row')!);
    expect(await screen.findByText('加载文件列表失败')).toBeTruthy();
    const rows = document.querySelectorAll('.ant-modal .ant-table-tbody tr.ant-table-row');
    expect([...rows].map((row) => row.textContent)).toEqual([expect.stringContaining('电影')]);
  });

  it('warns when a friend has no usable library', async () => {
    vi.mocked(invoke).mockResolvedValue({ errno: 0, records: { has_more: 0, cursor: '', list: [] } });
    render(<App><FriendFolderDialog visible friendUk={7} rootName="小明" account={ACCOUNT} onCancel={() => {}}
      onConfirm={() => {}} /></App>);
    expect(await screen.findByText('该好友没有可用的文件库')).toBeTruthy();
  });

  it('reaches a group library\'s sub-folder on the third page', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
      if (command === 'list_baidu_group_libraries') {
        return { errno: 0, has_more: 0, records: { msg_count: 1, msg_list: [
          { msg_id: 'g1m', group_id: 'g1', uk: 9, uname: '群友', nick_name: null, avatar_url: null, file_list: [entry('30', '/资料')] },
        ] } };
      }
      return bigFolder('/资料', Number(args.page));
    });
    const onConfirm = vi.fn();
    render(<App><GroupFolderDialog visible gid="g1" groupName="学习群" account={ACCOUNT} onCancel={() => {}}
      onConfirm={onConfirm} /></App>);
    await settle();
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    fireEvent.click(within(modal).getByText('群友'));
    await settle();
    expect(calls('list_baidu_group_files_cmd').map((call) => call!.page)).toEqual([1, 2, 3]);
    fireEvent.click(within(modal).getByText('目录240').closest('tr')!);
    fireEvent.click(okButton());
    expect(onConfirm.mock.calls[0][0].map((e: { path: string }) => e.path)).toEqual(['/资料/目录240']);
  });

  it('lists a group\'s libraries once though the drive keeps saying there is more', async () => {
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === 'list_baidu_group_libraries') {
        return { errno: 0, has_more: 1, records: { msg_count: 2, msg_list: [
          { msg_id: 'g1m', group_id: 'g1', uk: 9, uname: '群友', nick_name: null, avatar_url: null, file_list: [entry('30', '/资料')] },
          { msg_id: 'g2m', group_id: 'g1', uk: 9, uname: '群友', nick_name: null, avatar_url: null,
            file_list: [entry('31', '/x'), entry('32', '/y')] },
        ] } };
      }
      return { errno: 0, has_more: 0, records: [entry('40', '/资料/课程')] };
    });
    const onConfirm = vi.fn();
    render(<App><GroupFolderDialog visible gid="g1" groupName="学习群" account={ACCOUNT} onCancel={() => {}}
      onConfirm={onConfirm} /></App>);
    await settle();
    expect(calls('list_baidu_group_libraries')).toHaveLength(2);
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    fireEvent.click(within(modal).getByText('群友'));
    await settle();
    expect(calls('list_baidu_group_files_cmd')[0]).toEqual(
      { bduss: 'B', stoken: 'S', fromUk: 9, msgId: 'g1m', gid: 'g1', fsId: '30', page: 1, num: 100 });
    fireEvent.click(within(modal).getByText('课程').closest('tr')!);
    fireEvent.click(okButton());
    expect(onConfirm).toHaveBeenCalledWith([
      { gid: 'g1', msg_id: 'g1m', fs_id: '40', path: '/资料/课程', server_filename: '课程', from_uk: 9 }]);
  });

  const groupLibrary = { errno: 0, has_more: 0, records: { msg_count: 1, msg_list: [
    { msg_id: 'g1m', group_id: 'g1', uk: 9, uname: '群友', nick_name: null, avatar_url: null, file_list: [entry('30', '/资料')] },
  ] } };
  const spinning = () => document.querySelector('.ant-modal .ant-spin-spinning') !== null;
  const rowNames = () => [...document.querySelectorAll('.ant-modal .ant-table-tbody tr.ant-table-row')].map((row) => row.textContent);

  it('shows a group\'s libraries at once when 全部文件 is chosen while a library is being listed, and drops its late answer', async () => {
    let answer: (value: unknown) => void = () => {};
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === 'list_baidu_group_libraries') return groupLibrary;
      return new Promise((resolve) => { answer = resolve; });
    });
    render(<App><GroupFolderDialog visible gid="g1" groupName="学习群" account={ACCOUNT} onCancel={() => {}}
      onConfirm={() => {}} /></App>);
    await settle();
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    fireEvent.click(within(modal).getByText('群友'));
    // The kit shows a spinner that turns on after a timer of its own, not in the same turn.
    await waitFor(() => expect(spinning()).toBe(true));
    fireEvent.click(within(modal).getByText('全部文件', { selector: 'a' }));
    await settle();
    expect(spinning()).toBe(false);
    await act(async () => answer({ errno: 0, has_more: 0, records: [entry('40', '/资料/课程')] }));
    expect([spinning(), rowNames()]).toEqual([false, [expect.stringContaining('资料')]]);
  });

  // Two folders of one listing ticked second first: a friend's come back in the folder's order, a group's as ticked.
  const twoFolders = { errno: 0, has_more: 0, records: [entry('41', '/库/甲'), entry('42', '/库/乙')] };
  it.each([
    ['friend', ['/库/甲', '/库/乙']],
    ['group', ['/库/乙', '/库/甲']],
  ] as const)('a %s dialog returns two folders ticked in one folder in its order', async (kind, paths) => {
    vi.mocked(invoke).mockImplementation(async (command: string) => {
      if (command === 'list_baidu_friend_sessions') {
        return { errno: 0, records: { has_more: 0, cursor: '', list: [
          { msg_id: 'm1', from_uk: 7, to_uk: 1, from_uname: 'f', to_uname: 'me', filelist: { list: [entry('10', '/库')], total: 1 } },
        ] } };
      }
      if (command === 'list_baidu_group_libraries') {
        return { ...groupLibrary, records: { msg_count: 1, msg_list: [{ ...groupLibrary.records.msg_list[0], file_list: [entry('30', '/库')] }] } };
      }
      return twoFolders;
    });
    const onConfirm = vi.fn();
    render(<App>{kind === 'friend'
      ? <FriendFolderDialog visible friendUk={7} rootName="小明" account={ACCOUNT} onCancel={() => {}} onConfirm={onConfirm} />
      : <GroupFolderDialog visible gid="g1" groupName="学习群" account={ACCOUNT} onCancel={() => {}} onConfirm={onConfirm} />}</App>);
    await settle();
    const modal = document.querySelector('.ant-modal') as HTMLElement;
    if (kind === 'friend') fireEvent.doubleClick(modal.querySelector('.ant-table-tbody tr.ant-table-row')!);
    else fireEvent.click(within(modal).getByText('群友'));
    await settle();
    fireEvent.click(within(modal).getByText('乙').closest('tr')!);
    fireEvent.click(within(modal).getByText('甲').closest('tr')!);
    expect(screen.getByText('已选择 2 项')).toBeTruthy();
    fireEvent.click(okButton());
    expect(onConfirm.mock.calls[0][0].map((e: { path: string }) => e.path)).toEqual(paths);
  });
});
