// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { invoke } from '../../bridge/invoke';
import { BatchOperationsProvider } from '../../providers/BatchOperationsProvider';
import { BatchTaskProvider } from '../../providers/BatchTaskProvider';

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
      ['copy', 'move', 'rename', 'transfer_save', 'smart_link', 'insert_ads', 'clean_ads', 'share']
        .map((operationType) => ({ operationType })));

    const visibleStart = () => screen.getAllByRole('button', { name: /^开始/ }).filter((b) => !b.closest('[hidden]'));
    expect(visibleStart().map((b) => b.textContent?.replace(/\s/g, ''))).toEqual(['开始复制']);
    await act(async () => { fireEvent.click(tabs[2]); });
    expect(visibleStart().map((b) => b.textContent?.replace(/\s/g, ''))).toEqual(['开始重命名']);
    expect(restores()).toHaveLength(8);
  });

  // A move restored as running, as after leaving the page or reloading it.
  function stageRunningMove() {
    vi.mocked(invoke).mockImplementation(async (command: string, args?: unknown) => {
      const type = (args as { operationType?: string } | undefined)?.operationType;
      if (command === 'get_latest_batch_task_id') return type === 'move' ? 'm1' : null;
      if (command === 'get_batch_task_logs') return [];
      if (command === 'list_batch_tasks') return ['m1'];
      if (command === 'get_batch_history_detail') return { created_at: 1_700_000_000 };
      return null;
    });
  }

  it('opens on the tab whose task runs, unless the user chose a tab first', async () => {
    session.value = { currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' };
    const selected = () => screen.getAllByRole('tab').filter((t) => t.getAttribute('aria-selected') === 'true')
      .map((t) => t.textContent);
    // The provider outlives the page, as in the dashboard.
    const shell = (pageShown: boolean) => (
      <App><BatchOperationsProvider><BatchTaskProvider>
        {pageShown ? <BatchOperationsPage activeProviderTab="baidu" /> : <p>设置</p>}
      </BatchTaskProvider></BatchOperationsProvider></App>
    );

    stageRunningMove();
    const view = render(shell(true));
    await act(async () => {});
    expect(selected()).toEqual(['批量移动']);
    expect(screen.getAllByRole('button', { name: /取\s?消/ }).filter((b) => !b.closest('[hidden]'))).toHaveLength(1);

    view.rerender(shell(false));
    view.rerender(shell(true));
    expect(selected()).toEqual(['批量移动']);
    await act(async () => { fireEvent.click(screen.getByRole('tab', { name: '批量重命名' })); });
    expect(selected()).toEqual(['批量重命名']);
  });

  it('stays on the tab the user chose when a running task is restored after it', async () => {
    session.value = { currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' };
    stageRunningMove();
    render(<App><BatchOperationsProvider><BatchTaskProvider>
      <BatchOperationsPage activeProviderTab="baidu" />
    </BatchTaskProvider></BatchOperationsProvider></App>);
    fireEvent.click(screen.getByRole('tab', { name: '插广告' }));
    await act(async () => {});
    expect(screen.getByRole('tab', { name: '插广告' }).getAttribute('aria-selected')).toBe('true');
  });
});
