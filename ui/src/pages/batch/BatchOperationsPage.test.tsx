// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { invoke } from '../../bridge/invoke';
import { BatchOperationsProvider } from '../../providers/BatchOperationsProvider';

const session = vi.hoisted(() => ({ value: {} as Record<string, unknown> }));
vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));
vi.mock('../../providers/FileManagementProvider', () => ({ useFileManagement: () => session.value }));

const { default: BatchOperationsPage } = await import('./BatchOperationsPage');

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

async function renderPage(providerTab: 'baidu' | 'quark', account: unknown) {
  session.value = { currentAccount: account, bdstoken: 'T' };
  vi.mocked(invoke).mockResolvedValue(null);
  const page = <BatchOperationsPage activeProviderTab={providerTab} />;
  render(<App><BatchOperationsProvider>{page}</BatchOperationsProvider></App>);
  await act(async () => {});
}

describe('BatchOperationsPage', { timeout: 180_000 }, () => {
  it.each([
    ['quark', { bduss: 'B', stoken: 'S' }, '夸克网盘批量处理即将上线'],
    ['baidu', null, '请先在标题栏选择一个百度网盘账户'],
  ] as const)('with %s and account %j shows only its notice', async (tab, account, text) => {
    await renderPage(tab, account);
    expect(screen.getByTestId('page-placeholder').textContent).toBe(text);
    expect(screen.queryByRole('tablist')).toBeNull();
    expect(invoke).not.toHaveBeenCalled();
  });

  it('shows the eight tabs in order, copy first, with every tab body mounted and restoring once', async () => {
    await renderPage('baidu', { bduss: 'B', stoken: 'S' });
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => t.textContent)).toEqual(
      ['批量复制', '批量移动', '批量重命名', '批量转存', '智能转链', '插广告', '清广告', '批量分享']);
    expect(tabs.map((t) => t.getAttribute('aria-selected'))).toEqual(['true', ...Array(7).fill('false')]);
    const restores = () => vi.mocked(invoke).mock.calls.filter(([c]) => c === 'get_latest_batch_task_id');
    expect(restores().map(([, args]) => args)).toEqual(
      ['copy', 'move', 'rename', 'transfer_save', 'smart_link'].map((operationType) => ({ operationType })));

    const visibleStart = () => screen.getAllByRole('button', { name: /^开始/ }).filter((b) => !b.closest('[hidden]'));
    expect(visibleStart().map((b) => b.textContent?.replace(/\s/g, ''))).toEqual(['开始复制']);
    await act(async () => { fireEvent.click(tabs[2]); });
    expect(visibleStart().map((b) => b.textContent?.replace(/\s/g, ''))).toEqual(['开始重命名']);
    expect(restores()).toHaveLength(5);
  });
});
