// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import type { ReactElement } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { FileManagementHost, TEST_ACCOUNT } from '../../testing/fileManagementHost';
import type { BaiduAccount } from '../../types/drive';
import { shareApi, type ShareMonitorConfig, type ShareRecordItem, type ShareRecordResponse } from './shareApi';
import { ShareListPanel } from './ShareListPanel';
import { ShareMonitorPanel } from './ShareMonitorPanel';

vi.mock('./shareApi', () => ({
  shareApi: Object.fromEntries(['getShareRecord', 'cancelShareLinks', 'getChartData', 'getConfig', 'saveConfig',
    'collectSnapshot', 'getAvailableDates', 'getGlobalTrend', 'getComparison', 'cleanupSnapshots'].map((n) => [n, vi.fn()])),
}));
vi.mock('./TrendChart', () => ({
  default: ({ rows }: { rows: unknown[] }) => <div data-testid="chart">{rows.length / 3} points</div>,
}));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.resetAllMocks(); });

const OTHER: BaiduAccount = { ...TEST_ACCOUNT, uk: 2002, username: 'bob', bduss: 'B2', stoken: 'S2' };
const record = (shareId: number, typicalPath: string, extra: Partial<ShareRecordItem> = {}): ShareRecordItem => ({
  shareId, typicalPath, shorturl: 's', shortlink: `https://pan.example/s/${shareId}`, passwd: '', ctime: 0, status: 0,
  vCnt: 0, dCnt: 0, tCnt: 0, expiredType: 1, expiredTime: 0, fsIds: [], ...extra,
});
const answer = (list: ShareRecordItem[]): ShareRecordResponse => ({ errno: 0, count: list.length, list, nextpage: 0 });

// Answers held until the test resolves them, per account.
function held<T>() {
  const waiting = new Map<string, (value: T) => void>();
  const call = (key: string) => new Promise<T>((resolve) => waiting.set(key, resolve));
  const release = (key: string, value: T) => act(async () => { waiting.get(key)!(value); });
  return { call, release };
}

function mount(panel: ReactElement, account: BaiduAccount, bdstoken = Promise.resolve('T')) {
  const view = render(<FileManagementHost account={account} bdstoken={bdstoken}>{panel}</FileManagementHost>);
  return (next: BaiduAccount) => view.rerender(<FileManagementHost account={next} bdstoken={bdstoken}>{panel}</FileManagementHost>);
}

const toasts = () => [...document.querySelectorAll('.ant-message-notice')].map((n) => n.textContent);

describe('ShareListPanel', { timeout: 60_000 }, () => {
  it('drops the old account records at once and never shows a late answer for it', async () => {
    const pages = held<ShareRecordResponse>();
    vi.mocked(shareApi.getShareRecord).mockImplementation((account) => pages.call(account.bduss));
    const switchTo = mount(<ShareListPanel />, TEST_ACCOUNT);
    await pages.release('B', answer([record(1, '/alice/a.txt')]));
    expect(screen.getByText('a.txt')).toBeTruthy();
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /刷\s*新/ })); });
    switchTo(OTHER);
    await act(async () => {});
    expect(screen.queryByText('a.txt')).toBeNull();
    await pages.release('B', answer([record(9, '/alice/late.txt')]));
    await pages.release('B2', answer([record(2, '/bob/b.txt')]));
    expect(screen.queryByText('late.txt')).toBeNull();
    expect(screen.getByText('b.txt')).toBeTruthy();
    expect(screen.getByText('共 1 个分享')).toBeTruthy();
  });

  it('without a bdstoken the cancel buttons warn instead of asking', async () => {
    vi.mocked(shareApi.getShareRecord).mockResolvedValue(answer([record(1, '/a', { expiredType: -1 })]));
    mount(<ShareListPanel />, TEST_ACCOUNT, new Promise(() => {}));
    await act(async () => {});
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: /取消过期分享 \(1\)/ })); });
    expect(toasts()).toContain('正在获取 bdstoken,请稍后再试');
    expect(document.querySelector('.ant-modal-confirm')).toBeNull();
    expect(shareApi.cancelShareLinks).not.toHaveBeenCalled();
  });

  it('a cancel confirmation goes with its account, and its OK sends one request', async () => {
    vi.mocked(shareApi.getShareRecord).mockResolvedValue(answer([record(1, '/a', { expiredType: -1 })]));
    vi.mocked(shareApi.cancelShareLinks).mockReturnValue(new Promise(() => {}));
    const switchTo = mount(<ShareListPanel />, TEST_ACCOUNT);
    await act(async () => {});
    const ask = async () => {
      await act(async () => { fireEvent.click(screen.getByRole('button', { name: /取消过期分享 \(1\)/ })); });
      return screen.getByRole('button', { name: '确认取消' });
    };
    await ask();
    switchTo(OTHER);
    await act(async () => { await new Promise((done) => setTimeout(done, 400)); });
    expect(screen.queryByRole('button', { name: '确认取消' })).toBeNull();
    expect(shareApi.cancelShareLinks).not.toHaveBeenCalled();

    const ok = await ask();
    await act(async () => { fireEvent.click(ok); fireEvent.click(ok); });
    expect(shareApi.cancelShareLinks).toHaveBeenCalledOnce();
    expect(shareApi.cancelShareLinks)
      .toHaveBeenCalledWith(expect.objectContaining({ bduss: 'B2', stoken: 'S2', bdstoken: 'T' }), { shareidList: [1] });
  });

  it('the trend dialog shows no point of the share opened before', async () => {
    vi.mocked(shareApi.getShareRecord).mockResolvedValue(answer([record(1, '/one.txt'), record(2, '/two.txt')]));
    const now = Math.floor(Date.now() / 1000);
    const entry = { share_id: 1, shorturl: 's', typical_path: '/one.txt', status: 0, expired_type: 1, v_cnt: 1, d_cnt: 2, t_cnt: 3 };
    vi.mocked(shareApi.getChartData).mockResolvedValueOnce([[now - 60, entry]]).mockRejectedValueOnce('读取失败');
    mount(<ShareListPanel />, TEST_ACCOUNT);
    await act(async () => {});
    const trendButtons = screen.getAllByRole('button', { name: '查看趋势' });
    await act(async () => { fireEvent.click(trendButtons[0]); });
    expect(shareApi.getChartData).toHaveBeenLastCalledWith(TEST_ACCOUNT.uk, { startTime: 0, endTime: undefined, shareId: 1 });
    expect((await screen.findByTestId('chart')).textContent).toBe('1 points');
    await act(async () => { fireEvent.click(trendButtons[1]); });
    expect(screen.getByText('趋势 — two.txt')).toBeTruthy();
    expect(screen.queryByTestId('chart')).toBeNull();
    expect(screen.getByText('暂无趋势数据')).toBeTruthy();
    expect(toasts()).toContain('加载趋势数据失败: 读取失败');
  });
});

describe('ShareMonitorPanel', { timeout: 60_000 }, () => {
  it('an answer for the account switched away from never becomes the new account configuration', async () => {
    const configs = held<ShareMonitorConfig | null>();
    vi.mocked(shareApi.getConfig).mockImplementation((uk) => configs.call(String(uk)));
    vi.mocked(shareApi.getAvailableDates).mockResolvedValue([]);
    vi.mocked(shareApi.getGlobalTrend).mockResolvedValue([]);
    vi.mocked(shareApi.saveConfig).mockResolvedValue(null);
    const switchTo = mount(<ShareMonitorPanel />, TEST_ACCOUNT);
    await act(async () => {});
    switchTo(OTHER);
    await act(async () => {});
    await configs.release(String(OTHER.uk), null);
    await configs.release(String(TEST_ACCOUNT.uk), { account_uk: TEST_ACCOUNT.uk, enabled: true, interval_seconds: 1800 });
    const toggle = screen.getByRole('switch');
    expect(toggle.getAttribute('aria-checked')).toBe('false');
    await act(async () => { fireEvent.click(toggle); });
    expect(shareApi.saveConfig).toHaveBeenCalledWith({ account_uk: OTHER.uk, enabled: true, interval_seconds: 3600 });
    // "全部" asks from 0.
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '全部' })); });
    const [uk, range] = vi.mocked(shareApi.getGlobalTrend).mock.calls.at(-1) ?? [];
    expect([uk, range?.startTime]).toEqual([OTHER.uk, 0]);
  });

  it('the chart keeps the range asked last when an earlier answer comes later', async () => {
    const trends = held<Awaited<ReturnType<typeof shareApi.getGlobalTrend>>>();
    vi.mocked(shareApi.getConfig).mockResolvedValue(null);
    vi.mocked(shareApi.getAvailableDates).mockResolvedValue([]);
    vi.mocked(shareApi.getGlobalTrend).mockImplementation((_uk, range) => trends.call(range?.startTime === 0 ? 'all' : 'range'));
    mount(<ShareMonitorPanel />, TEST_ACCOUNT);
    await act(async () => {});
    const point = (time: number) => ({ time, total_v_cnt: 1, total_d_cnt: 1, total_t_cnt: 1 });
    const now = Math.floor(Date.now() / 1000);
    await act(async () => { fireEvent.click(screen.getByRole('button', { name: '全部' })); });
    await trends.release('all', [point(now - 3 * 86_400), point(now - 86_400)]);
    await trends.release('range', [point(now - 1)]);
    expect(screen.getByTestId('chart').textContent).toBe('2 points');
  });
});
