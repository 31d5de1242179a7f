// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../../testing/antdJsdom';
import { invoke } from '../../../bridge/invoke';
import { listen } from '../../../bridge/events';
import { copyText } from '../../../common/clipboard';
import { getBaiduAccounts } from '../../../db/database';
import type { SmartLinkAccountResult } from './types';

vi.mock('../../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));
vi.mock('../../../db/database', () => ({ getBaiduAccounts: vi.fn() }));
vi.mock('../../../common/clipboard', () => ({ copyText: vi.fn() }));

const { BatchTransferTab } = await import('./BatchTransferTab');
const { SmartLinkTab, customPasswordProblem } = await import('./SmartLinkTab');
const { SmartLinkResultCard, mappingCopyText } = await import('./SmartLinkResults');

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); vi.restoreAllMocks(); });

const ACCOUNTS = [
  { uk: 1, username: 'alice', photo: null, bduss: 'BA', stoken: 'SA', last_login_at: 2, created_at: 0, updated_at: 0, is_active: 1 },
  { uk: 2, username: 'bob', photo: null, bduss: 'BB', stoken: 'SB', last_login_at: 1, created_at: 0, updated_at: 0, is_active: 1 },
];
const TEXT = 'https://pan.baidu.com/s/1abc?pwd=ab12\nhttps://pan.baidu.com/s/1def\n提取码：cd34';

type Answer = (command: string, args: Record<string, unknown>) => unknown;

async function renderTab(tab: 'transfer' | 'smart', answer: Answer = () => null) {
  vi.mocked(getBaiduAccounts).mockResolvedValue(ACCOUNTS);
  vi.mocked(invoke).mockImplementation(async (command: string, args?: Record<string, unknown>) => answer(command, args ?? {}));
  render(<App>{tab === 'transfer' ? <BatchTransferTab /> : <SmartLinkTab />}</App>);
  await act(async () => {});
}
const calls = (name: string) => vi.mocked(invoke).mock.calls.filter(([command]) => command === name);
const press = (name: RegExp | string) => act(async () => { fireEvent.click(screen.getByRole('button', { name })); });
const startButton = (name: RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;

async function pasteAndParse(text = TEXT) {
  fireEvent.change(screen.getAllByRole('textbox')[0], { target: { value: text } });
  await press('解析链接');
}
const tick = (username: string) => act(async () => { fireEvent.click(screen.getByRole('checkbox', { name: new RegExp(username) })); });

const bdstokens: Answer = (command, args) => (command === 'get_bdstoken' ? `tok-${args.bduss as string}` : null);

describe('the transfer tab', { timeout: 60_000 }, () => {
  it('parses the text into tags and starts only with links and a ticked account', async () => {
    await renderTab('transfer');
    expect(startButton(/开始转存/).disabled).toBe(true);
    await pasteAndParse('没有链接');
    expect(await screen.findByText('未识别到有效的百度网盘分享链接')).toBeTruthy();
    await pasteAndParse();
    expect(await screen.findByText('已解析 2 个分享链接')).toBeTruthy();
    expect(screen.getByText('1abc (提取码: ab12)')).toBeTruthy();
    expect(screen.getByText('1def (提取码: cd34)')).toBeTruthy();
    expect(startButton(/开始转存/).disabled).toBe(true);
    await tick('bob');
    expect(startButton(/开始转存/).disabled).toBe(false);
    // A later parse that finds nothing clears the list, so no old link is sent.
    await pasteAndParse('没有链接');
    expect(screen.queryByText('1abc (提取码: ab12)')).toBeNull();
    expect(startButton(/开始转存/).disabled).toBe(true);
  });

  it('sends the links and the ticked accounts in tick order, each with its bdstoken and folder', async () => {
    await renderTab('transfer', (command, args) => (command === 'batch_baidu_transfer_save' ? 'task-1' : bdstokens(command, args)));
    await pasteAndParse();
    await tick('bob');
    await tick('alice');
    await press(/开始转存/);
    expect(calls('get_bdstoken').map(([, args]) => args)).toEqual([{ bduss: 'BB', stoken: 'SB' }, { bduss: 'BA', stoken: 'SA' }]);
    expect(calls('batch_baidu_transfer_save')).toEqual([['batch_baidu_transfer_save', {
      links: [
        { surl: '1abc', pwd: 'ab12', raw_url: 'https://pan.baidu.com/s/1abc?pwd=ab12' },
        { surl: '1def', pwd: 'cd34', raw_url: 'https://pan.baidu.com/s/1def' },
      ],
      targetAccounts: [
        { uk: 2, username: 'bob', bduss: 'BB', stoken: 'SB', bdstoken: 'tok-BB', save_path: '/' },
        { uk: 1, username: 'alice', bduss: 'BA', stoken: 'SA', bdstoken: 'tok-BA', save_path: '/' },
      ],
    }]]);
    expect(await screen.findByText('批量转存任务已启动')).toBeTruthy();
    expect(screen.getByRole('button', { name: /取\s*消/ })).toBeTruthy();
    expect(vi.mocked(listen).mock.calls.map(([name]) => name)).toContain('task-log-task-1');
  });

  it('a bdstoken that cannot be fetched starts nothing and names the account', async () => {
    await renderTab('transfer', (command, args) => {
      if (command === 'get_bdstoken' && args.bduss === 'BB') throw '获取 bdstoken 失败: 网络错误';
      return bdstokens(command, args);
    });
    await pasteAndParse();
    await tick('alice');
    await tick('bob');
    await press(/开始转存/);
    expect(await screen.findByText('获取 bob 的 bdstoken 失败')).toBeTruthy();
    expect(calls('batch_baidu_transfer_save')).toEqual([]);
  });

  it('a refused start logs its prefix and shows 启动任务失败', async () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderTab('transfer', (command, args) => {
      if (command === 'batch_baidu_transfer_save') throw 'invalid args';
      return bdstokens(command, args);
    });
    await pasteAndParse();
    await tick('alice');
    await press(/开始转存/);
    expect(errors).toHaveBeenCalledWith('启动批量转存失败:', 'invalid args');
    expect(await screen.findByText('启动任务失败')).toBeTruthy();
  });
});

describe('the smart-link tab', { timeout: 60_000 }, () => {
  it.each([
    [true, '', null],
    [true, 'ab', null],
    [false, '', null],
    [false, 'ab1', '自定义密码必须为4位'],
    [false, 'ab1!', '分享密码必须为4位字母或数字'],
    [false, '码码码码', '分享密码必须为4位字母或数字'],
    [false, 'Ab19', null],
  ])('random %s with custom %j: %s', (random, pwd, problem) => {
    expect(customPasswordProblem(random, pwd)).toBe(problem);
  });

  it('sends the text, links, accounts, period and custom password', async () => {
    await renderTab('smart', (command, args) => (command === 'batch_smart_link_transfer' ? 'task-2' : bdstokens(command, args)));
    await pasteAndParse();
    await tick('alice');
    await act(async () => { fireEvent.click(screen.getByText('7天')); });
    await act(async () => { fireEvent.click(screen.getByRole('switch')); });
    fireEvent.change(screen.getByLabelText('自定义密码'), { target: { value: 'Zx90extra' } });
    expect((screen.getByLabelText('自定义密码') as HTMLInputElement).value).toBe('Zx90');
    await press(/开始智能转链/);
    expect(calls('batch_smart_link_transfer')[0][1]).toEqual({ config: {
      input_text: TEXT,
      links: [
        { surl: '1abc', pwd: 'ab12', raw_url: 'https://pan.baidu.com/s/1abc?pwd=ab12' },
        { surl: '1def', pwd: 'cd34', raw_url: 'https://pan.baidu.com/s/1def' },
      ],
      target_accounts: [{ uk: 1, username: 'alice', bduss: 'BA', stoken: 'SA', bdstoken: 'tok-BA', save_path: '/' }],
      share_period: 7,
      share_pwd: 'Zx90',
    } });
    expect(await screen.findByText('智能转链任务已启动')).toBeTruthy();
  });

  it('a short custom password starts nothing', async () => {
    await renderTab('smart', bdstokens);
    await pasteAndParse();
    await tick('alice');
    await act(async () => { fireEvent.click(screen.getByRole('switch')); });
    fireEvent.change(screen.getByLabelText('自定义密码'), { target: { value: 'ab1' } });
    await press(/开始智能转链/);
    expect(await screen.findByText('自定义密码必须为4位')).toBeTruthy();
    expect(calls('get_bdstoken')).toEqual([]);
  });

  it('a failed bdstoken starts nothing and shows only 启动任务失败', async () => {
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await renderTab('smart', (command) => { if (command === 'get_bdstoken') throw 'no'; return null; });
    await pasteAndParse();
    await tick('bob');
    await press(/开始智能转链/);
    expect(await screen.findByText('启动任务失败')).toBeTruthy();
    expect(calls('batch_smart_link_transfer')).toEqual([]);
  });

  it('shows the stored result of a restored finished task', async () => {
    const stored = { account_results: [{ uk: 1, username: 'alice', output_text: '新文案', link_mappings: [] }] };
    await renderTab('smart', (command) => {
      if (command === 'get_latest_batch_task_id') return 'old-1';
      if (command === 'get_batch_task_logs') return [{ task_id: 'old-1', timestamp: 1, level: 'success', message: '智能转链完成: 成功 0, 失败 0' }];
      if (command === 'get_batch_history_detail') return { result_json: JSON.stringify(stored) };
      return null;
    });
    await act(async () => {});
    expect(await screen.findByDisplayValue('新文案')).toBeTruthy();
    expect(calls('get_batch_history_detail')).toEqual([['get_batch_history_detail', { taskId: 'old-1' }]]);
  });
});

describe('the result cards', { timeout: 60_000 }, () => {
  const result: SmartLinkAccountResult = {
    uk: 1, username: 'alice', output_text: '全文 https://pan.baidu.com/s/1new 提取码:zz99',
    link_mappings: [
      { original_surl: '1abc', original_pwd: 'ab12', new_link: 'https://pan.baidu.com/s/1new', new_pwd: 'zz99',
        new_shareid: 9, save_path: '/', status: 'success', error: null },
      { original_surl: '1def', original_pwd: '', new_link: '', new_pwd: '', new_shareid: 0, save_path: '/',
        status: 'error', error: '分享链接为空: 1def' },
      { original_surl: '1ghi', original_pwd: '', new_link: '', new_pwd: '', new_shareid: 0, save_path: '/',
        status: 'error', error: null },
    ],
  };

  it('counts the successes, shows each mapping and copies the link with its code and the whole text', async () => {
    vi.mocked(copyText).mockResolvedValue(true);
    render(<App><SmartLinkResultCard result={result} /></App>);
    const card = within(document.querySelector('.smart-link-result') as HTMLElement);
    expect(card.getByText('1 / 3 成功').className).toContain('red');
    expect(card.getByText('https://pan.baidu.com/s/1new')).toBeTruthy();
    expect(card.getByText('分享链接为空: 1def')).toBeTruthy();
    expect(card.getByText('失败')).toBeTruthy();
    expect(mappingCopyText(result.link_mappings[0])).toBe('https://pan.baidu.com/s/1new?pwd=zz99');
    await act(async () => { fireEvent.click(card.getByRole('button', { name: '复制链接' })); });
    expect(copyText).toHaveBeenCalledWith('https://pan.baidu.com/s/1new?pwd=zz99');
    await act(async () => { fireEvent.click(card.getByRole('button', { name: '复制全部' })); });
    expect(copyText).toHaveBeenLastCalledWith(result.output_text);
    expect(await screen.findAllByText('已复制到剪贴板')).toBeTruthy();
  });

  it('says 复制失败 when nothing could be copied', async () => {
    vi.mocked(copyText).mockResolvedValue(false);
    render(<App><SmartLinkResultCard result={{ ...result, link_mappings: [result.link_mappings[0]] }} /></App>);
    expect(screen.getByText('1 / 1 成功').className).toContain('green');
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '复制全部' })); });
    expect(await screen.findByText('复制失败')).toBeTruthy();
  });
});
