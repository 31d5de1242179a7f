// @vitest-environment jsdom
import { act, cleanup, configure, fireEvent, render, screen, within } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { invoke } from '../../bridge/invoke';
import { stubMatchMedia } from '../../testing/antdJsdom';
import { SyncTaskForm } from './SyncTaskForm';
import { ACCOUNT, makeTask } from './syncTestKit';

vi.mock('../../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../../db/database', () => ({ getBaiduAccounts: vi.fn(async () => [ACCOUNT]) }));

// Answers and toasts come late on a busy machine.
configure({ asyncUtilTimeout: 10_000 });
beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

const calls = (command: string) => vi.mocked(invoke).mock.calls.filter(([name]) => name === command).map(([, args]) => args);
const button = (text: string | RegExp, scope: HTMLElement = document.body) =>
  within(scope).getByText(text, { selector: 'button span' }).closest('button') as HTMLElement;
const dialog = (title: string) => screen.getByText(title, { selector: '.ant-modal-title' }).closest('.ant-modal') as HTMLElement;
const formRow = (label: string) => screen.getByText(label, { selector: 'label' }).closest('.ant-form-item') as HTMLElement;
const settle = () => act(async () => {});

function driveAnswers(create: (args: unknown) => unknown = () => 'new-id') {
  vi.mocked(invoke).mockImplementation(async (command: string, args: Record<string, unknown> = {}) => {
    switch (command) {
      case 'get_bdstoken': return 'BDS';
      case 'get_baidu_share_sekey_cached': return 'KEY';
      case 'list_baidu_share_files':
        return args.dir == null
          ? { errno: 0, share_id: 77, uk: 9, title: '', list: [
            { fs_id: '1', path: '/电影', server_filename: '电影', isdir: '1', size: '0' },
            { fs_id: '2', path: '/说明.txt', server_filename: '说明.txt', isdir: '0', size: '5' }] }
          : { errno: 0, share_id: 0, uk: 0, title: '', list: [] };
      case 'list_files': return { errno: 0, list: [{ fs_id: 5, path: '/同步', server_filename: '同步', isdir: 1, size: 0 }] };
      case 'create_baidu_sync_task': return create(args);
      case 'update_baidu_sync_task': return null;
      default: return null;
    }
  });
}

async function chooseAccount() {
  fireEvent.mouseDown(formRow('账户').querySelector('.ant-select-selector')!);
  await settle();
  fireEvent.click(document.querySelector('.ant-select-item-option')!);
  await settle();
}

async function pickTarget(folder: string | null) {
  fireEvent.click(button(/^选\s?择$/, formRow('保存目录')));
  await settle();
  const picker = dialog('选择目标文件夹');
  if (folder) fireEvent.click(within(picker).getByText(folder, { selector: '.ant-table-cell a' }).closest('.ant-table-row')!);
  fireEvent.click(button(/^确\s?定$/, picker));
  await settle();
}

const save = async () => { fireEvent.click(button(/^保\s?存$/)); await settle(); };

describe('SyncTaskForm', { timeout: 120_000 }, () => {
  it('creates a share task from a pasted link, picked folders and a checked target', async () => {
    let refusals = 1;
    driveAnswers(() => {
      if (refusals-- > 0) throw '同步规则无效: missing )';
      return 'new-id';
    });
    const onSaved = vi.fn();
    render(<App><SyncTaskForm visible task={null} syncType="share" onClose={() => {}} onSaved={onSaved} /></App>);
    await settle();
    await chooseAccount();
    expect(calls('get_bdstoken')).toEqual([{ bduss: 'BDUSSA', stoken: 'STOKENA' }]);
    fireEvent.change(screen.getByPlaceholderText('任务名称'), { target: { value: '电影同步' } });
    const link = formRow('分享链接').querySelector('input')!;
    fireEvent.change(link, { target: { value: '链接: https://pan.baidu.com/s/1abc?pwd=x1y2 复制这段内容' } });
    fireEvent.blur(link);
    await settle();
    expect(calls('get_baidu_share_sekey_cached')).toEqual([
      { bduss: 'BDUSSA', stoken: 'STOKENA', bdstoken: 'BDS', surl: '1abc', pwd: 'x1y2', accountUk: 1001 }]);
    expect(screen.getByText('已授权')).toBeTruthy();

    fireEvent.click(button(/^选\s?择$/, formRow('同步目录')));
    await settle();
    const picker = dialog('选择源目录');
    expect(calls('list_baidu_share_files')[0]).toMatchObject({ sekey: 'KEY', surl: '1abc', dir: null, shareid: null, uk: null });
    expect(within(picker).queryByText('说明.txt')).toBeNull();
    fireEvent.doubleClick(within(picker).getByText('电影').closest('.ant-table-row')!);
    await settle();
    expect(calls('list_baidu_share_files')[1]).toMatchObject({ dir: '/电影', shareid: 77, uk: 9 });
    fireEvent.click(within(picker).getByText('根目录'));
    await settle();
    fireEvent.click(within(picker).getByText('电影').closest('.ant-table-row')!);
    fireEvent.click(button(/^确\s?定$/, picker));
    await settle();
    expect(within(formRow('同步目录')).getByText('电影')).toBeTruthy();

    // No target yet, then the drive's root: the form refuses both and sends nothing.
    await save();
    expect(within(formRow('保存目录')).getByText('请选择保存目录')).toBeTruthy();
    await pickTarget(null);
    await save();
    expect(within(formRow('保存目录')).getByText('保存路径无效: /')).toBeTruthy();
    expect(calls('create_baidu_sync_task')).toEqual([]);

    await pickTarget('同步');
    await save();
    expect(await screen.findByText('保存失败: 同步规则无效: missing )')).toBeTruthy();
    expect(onSaved).not.toHaveBeenCalled();
    await save();
    expect(calls('create_baidu_sync_task')).toHaveLength(2);
    expect(calls('create_baidu_sync_task')[1]).toEqual({ input: {
      name: '电影同步', sync_type: 'share',
      source_config: JSON.stringify({ share_url: '链接: https://pan.baidu.com/s/1abc?pwd=x1y2 复制这段内容', share_surl: '1abc',
        share_pwd: 'x1y2' }),
      source_selected_dirs: ['/电影'], target_path: '/同步', account_uk: 1001, schedule_type: 'interval',
      interval_seconds: 3600, full_sync: false,
    } });
    expect(await screen.findByText('任务已创建')).toBeTruthy();
    expect(onSaved).toHaveBeenCalledOnce();
  });

  it('sends an edit with the loaded status and the rules as toggled', async () => {
    driveAnswers();
    const task = makeTask('t1', { name: '旧任务', status: 'running', enabled: true, schedule_type: 'cron',
      cron_expression: '0 0 9 * * 2', source_config: '{"share_url":"u","share_surl":"1abc","share_pwd":""}',
      sync_rules: '[{"id":"r1","enabled":false,"rule_type":"exclude","target":"file","match_mode":"glob","pattern":"*.tmp"}]' });
    const onSaved = vi.fn();
    render(<App><SyncTaskForm visible task={task} syncType="share" onClose={() => {}} onSaved={onSaved} /></App>);
    await settle();
    expect(screen.getByText('定时: 每周一 09:00')).toBeTruthy();
    expect(screen.getByText('已授权')).toBeTruthy();
    expect(screen.getByText('排除规则 (1)')).toBeTruthy();
    // A click on a rule's tag turns it on.
    fireEvent.click(screen.getByText('*.tmp'));
    await save();
    expect(calls('update_baidu_sync_task')).toHaveLength(1);
    const [{ task: sent }] = calls('update_baidu_sync_task') as [{ task: Record<string, unknown> }];
    expect(sent).toMatchObject({ id: 't1', status: 'running', enabled: true, cron_expression: '0 0 9 * * 2',
      source_selected_dirs: '["/分享/电影"]', target_path: '/同步/电影' });
    expect(JSON.parse(sent.sync_rules as string)[0].enabled).toBe(true);
    expect(await screen.findByText('任务已更新')).toBeTruthy();
    expect(onSaved).toHaveBeenCalledOnce();
  });
});
