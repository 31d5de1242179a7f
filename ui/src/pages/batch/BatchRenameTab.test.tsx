// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { useEffect } from 'react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { BatchOperationsProvider, useBatchOperations } from '../../providers/BatchOperationsProvider';
import { stubMatchMedia } from '../../testing/antdJsdom';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));
vi.mock('../../providers/FileManagementProvider', () => ({
  useFileManagement: () => ({ currentAccount: { bduss: 'B', stoken: 'S' }, bdstoken: 'T' }),
}));

const { BatchRenameTab } = await import('./BatchRenameTab');

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

function WithSources() {
  const { setRenameSourceFiles } = useBatchOperations();
  useEffect(() => {
    setRenameSourceFiles([{ fs_id: 1, path: '/show/ep12.mkv', server_filename: 'ep12.mkv', isdir: 0, size: 1 }]);
  }, [setRenameSourceFiles]);
  return <BatchRenameTab />;
}

async function renderTab() {
  vi.mocked(invoke).mockImplementation(async (command: string) =>
    command === 'batch_rename_files' ? 'task-9' : null);
  render(<App><BatchOperationsProvider><WithSources /></BatchOperationsProvider></App>);
  await act(async () => {});
}

const startCalls = () => vi.mocked(invoke).mock.calls.filter(([command]) => command === 'batch_rename_files');
const start = () => act(async () => { fireEvent.click(screen.getByRole('button', { name: /开始重命名/ })); });

// The first render pays for loading the widget kit on a slow machine.
describe('BatchRenameTab', { timeout: 60_000 }, () => {
  it('sends the edited rules with a pattern, as typed, and the rename options', async () => {
    await renderTab();
    fireEvent.change(screen.getByPlaceholderText('输入查找内容'), { target: { value: ' ep ' } });
    fireEvent.change(screen.getByPlaceholderText('替换为'), { target: { value: 'E' } });
    fireEvent.click(screen.getByRole('button', { name: '添加规则' }));
    fireEvent.click(screen.getByRole('button', { name: '添加规则' }));
    const patterns = screen.getAllByPlaceholderText('输入查找内容');
    fireEvent.change(patterns[2], { target: { value: '.mkv' } });
    await start();

    expect(startCalls()).toEqual([['batch_rename_files', {
      bduss: 'B', stoken: 'S', bdstoken: 'T', sourcePaths: ['/show/ep12.mkv'],
      rules: [{ rule_type: 'replace', pattern: ' ep ', replacement: 'E' },
        { rule_type: 'replace', pattern: '.mkv', replacement: '' }],
      options: { recursive: false, target_type: 'all' },
    }]]);
    expect(await screen.findByText('批量重命名任务已启动')).toBeTruthy();
  });

  it('refuses to start without a rule that has a pattern', async () => {
    await renderTab();
    fireEvent.change(screen.getByPlaceholderText('输入查找内容'), { target: { value: '   ' } });
    await start();
    expect(startCalls()).toEqual([]);
    expect(await screen.findByText('请至少配置一条有效的重命名规则')).toBeTruthy();
  });

  it('removes rules, the last one included', async () => {
    await renderTab();
    fireEvent.click(screen.getByRole('button', { name: /删\s*除/ }));
    expect(screen.queryByText('规则1:')).toBeNull();
    await start();
    expect(startCalls()).toEqual([]);
  });
});
