// The dialog that creates a task of the tab's source type or edits one: the
// account, the source and its folders, the target folder, the schedule, the
// rules, the age filter and mirror mode.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { App, Avatar, Button, Form, Input, Modal, Select, Tag } from 'antd';
import { FolderOutlined } from '@ant-design/icons';
import { DRIVE_WEB_ORIGIN } from '../../accounts/driveOrigin';
import { getBaiduAccounts } from '../../db/database';
import { fileApi } from '../../drive/fileApi';
import { parseBaiduShareLinks } from '../../shareLinks/parseBaiduShareLinks';
import type { BaiduAccount } from '../../types/drive';
import { baiduSyncApi, shareSourceApi } from './baiduSyncApi';
import { lastSegment, safeDecode } from './folderTags';
import { FriendFolderDialog } from './pickers/FriendFolderDialog';
import { FriendPicker } from './pickers/FriendPicker';
import { GroupFolderDialog } from './pickers/GroupFolderDialog';
import { GroupPicker } from './pickers/GroupPicker';
import { ShareFolderPicker } from './pickers/ShareFolderPicker';
import { FriendCard, GroupCard } from './pickers/SourceCards';
import { MirrorSwitch } from './mirrorMode';
import { TargetFolderDialog } from './pickers/TargetFolderDialog';
import { CRON_INVALID, CRON_WEEKDAY_HINT, describeCron } from './schedule';
import { SyncRulesEditor } from './SyncRulesEditor';
import {
  buildCreateInput, buildUpdatedTask, composeSourceConfig, EMPTY_SOURCE, loadTask, NEW_TASK_FIELDS, sourceDirsProblem,
  targetPathProblem, withoutPath, type SourceState, type TaskFormFields,
} from './taskForm';
import type { BaiduSyncTask, SyncRule, SyncType } from './types';
import { errorText } from './useBaiduSyncTasks';

const INTERVALS = [
  { value: 180, label: '每 3 分钟' }, { value: 600, label: '每 10 分钟' }, { value: 1800, label: '每 30 分钟' },
  { value: 3600, label: '每 1 小时' }, { value: 21600, label: '每 6 小时' }, { value: 86400, label: '每天' },
  { value: 259200, label: '每 3 天' },
];
const AGE_FILTERS = [
  { value: 7, label: '近 7 天' }, { value: 30, label: '近 30 天' }, { value: 90, label: '近 90 天' }, { value: 365, label: '近 365 天' },
];

// The share key of the parsed link: none, one read for this form, or the one a stored task already has.
type ShareKey = { value: string } | 'cached' | null;
type Dialog = 'friend' | 'group' | 'folders' | 'target' | null;
interface Problems { dirs?: string | null; target?: string | null }

function AccountLabel({ account, size }: { account: BaiduAccount; size: number }) {
  return (
    <span className="sync-account">
      <Avatar size={size} src={account.photo || undefined}>{account.username.charAt(0)}</Avatar>{account.username}
    </span>
  );
}

// Under the cron field: what the expression runs, and how the scheduler counts the days of the week.
function CronExtra({ expression }: { expression?: string | null }) {
  const description = expression ? describeCron(expression) : null;
  return (
    <>
      {description === CRON_INVALID && <div className="sync-cron-invalid">{CRON_INVALID}</div>}
      {description && description !== CRON_INVALID && <div data-testid="cron-description">{`定时: ${description}`}</div>}
      <div className="sync-cron-hint">{CRON_WEEKDAY_HINT}</div>
    </>
  );
}

function Row({ label, required, problem, children }: {
  label: string; required?: boolean; problem?: string | null; children: React.ReactNode;
}) {
  return (
    <Form.Item label={label} required={required} validateStatus={problem ? 'error' : undefined} help={problem || undefined}>
      {children}
    </Form.Item>
  );
}

export function SyncTaskForm({ visible, task, syncType, onClose, onSaved }: {
  visible: boolean; task: BaiduSyncTask | null; syncType: SyncType; onClose: () => void; onSaved: () => void;
}) {
  const { message } = App.useApp();
  const [form] = Form.useForm<TaskFormFields>();
  const [accounts, setAccounts] = useState<BaiduAccount[]>([]);
  const [account, setAccount] = useState<BaiduAccount | null>(null);
  const [bdstoken, setBdstoken] = useState('');
  // What a share's commands act as. Made again only when the account or its
  // token changes: the share picker lists the share afresh whenever it does.
  const accountWithToken = useMemo(() => account && { ...account, bdstoken }, [account, bdstoken]);
  const [source, setSource] = useState<SourceState>(EMPTY_SOURCE);
  const [shareKey, setShareKey] = useState<ShareKey>(null);
  // Why the typed link cannot be used: not a link, or refused by the drive.
  const [linkProblem, setLinkProblem] = useState<string | null>(null);
  const [keyLoading, setKeyLoading] = useState(false);
  const [targetPath, setTargetPath] = useState('');
  const [rules, setRules] = useState<SyncRule[]>([]);
  const [saving, setSaving] = useState(false);
  const [dialog, setDialog] = useState<Dialog>(null);
  const [problems, setProblems] = useState<Problems>({});
  const tokenRequest = useRef(0);

  const chooseAccount = useCallback(async (uk: number | undefined, list: BaiduAccount[]) => {
    const chosen = list.find((a) => a.uk === uk) ?? null;
    setAccount(chosen);
    setBdstoken('');
    const id = ++tokenRequest.current;
    if (!chosen) return;
    try {
      const token = await fileApi.getBdstoken(chosen);
      if (id === tokenRequest.current) setBdstoken(token);
    } catch (error) {
      console.error('获取 bdstoken 失败:', error);
    }
  }, []);

  useEffect(() => {
    if (!visible) return;
    let left = false;
    form.resetFields();
    setProblems({});
    setShareKey(null);
    setLinkProblem(null);
    setDialog(null);
    const loaded = task ? loadTask(task, syncType) : null;
    form.setFieldsValue(loaded?.fields ?? NEW_TASK_FIELDS);
    setSource(loaded?.source ?? EMPTY_SOURCE);
    setTargetPath(loaded?.targetPath ?? '');
    setRules(loaded?.rules ?? []);
    if (loaded && syncType === 'share') setShareKey('cached');
    setAccount(null);
    setBdstoken('');
    void (async () => {
      let list: BaiduAccount[] = [];
      try {
        list = await getBaiduAccounts();
        // An edited task's account may have been added since: read the list again.
        if (task && !list.some((a) => a.uk === task.account_uk)) list = await getBaiduAccounts();
      } catch (error) {
        console.error('加载账户失败:', error);
      }
      if (left) return;
      setAccounts(list);
      if (task) void chooseAccount(task.account_uk, list);
    })();
    return () => { left = true; };
  }, [visible, task, syncType, form, chooseAccount]);

  const readShareKey = async (link = source.link): Promise<string | null> => {
    if (!accountWithToken || !bdstoken || !link) return null;
    setKeyLoading(true);
    try {
      const key = await shareSourceApi.getSekeyCached(accountWithToken, { surl: link.surl, pwd: link.pwd });
      setShareKey({ value: key });
      return key;
    } finally {
      setKeyLoading(false);
    }
  };

  const onLinkBlur = async () => {
    const text = String(form.getFieldValue('share_link') ?? '').trim();
    setShareKey(null);
    setLinkProblem(null);
    if (!text) {
      setSource((s) => ({ ...s, link: null }));
      return;
    }
    const [link] = parseBaiduShareLinks(text);
    setSource((s) => ({ ...s, link: link ?? null }));
    if (!link) {
      setLinkProblem('未识别到有效的百度分享链接');
      message.warning('未识别到有效的百度分享链接');
      return;
    }
    try {
      await readShareKey(link);
    } catch (error) {
      setLinkProblem(errorText(error));
      message.warning(errorText(error));
    }
  };

  const openShareFolders = async () => {
    if (!bdstoken) return;
    try {
      if ((await readShareKey()) !== null) setDialog('folders');
    } catch (error) {
      setLinkProblem(errorText(error));
      message.warning(errorText(error));
    }
  };

  const setPaths = (paths: string[], entries: Partial<SourceState> = {}) => {
    setSource((s) => ({ ...s, ...entries, paths }));
    setProblems((p) => ({ ...p, dirs: null }));
    setDialog(null);
  };

  const save = async () => {
    let fields: TaskFormFields;
    try {
      fields = await form.validateFields();
    } catch {
      return;
    }
    const checks = { dirs: sourceDirsProblem(source.paths), target: targetPathProblem(targetPath) };
    setProblems(checks);
    if (checks.dirs || checks.target) return;
    const sourceConfig = composeSourceConfig(syncType, fields.share_link, source);
    setSaving(true);
    try {
      if (task) {
        await baiduSyncApi.updateBaiduSyncTask(buildUpdatedTask(task, fields, sourceConfig, source.paths, targetPath, rules));
        message.success('任务已更新');
      } else {
        await baiduSyncApi.createBaiduSyncTask(buildCreateInput(syncType, fields, sourceConfig, source.paths, targetPath, rules));
        message.success('任务已创建');
      }
      onSaved();
    } catch (error) {
      message.error(`保存失败: ${errorText(error)}`);
    } finally {
      setSaving(false);
    }
  };

  const scheduleType = Form.useWatch('schedule_type', form);
  const cron = Form.useWatch('cron_expression', form);
  const { link, friend, group } = source;
  const noAccount = !account;
  const sourceReady = syncType === 'share' ? Boolean(link) && !linkProblem
    : syncType === 'friend' ? Boolean(friend) : Boolean(group);
  const sourceHint = noAccount ? '请先选择账户'
    : syncType === 'share' && linkProblem ? '请先填写有效的分享链接和提取码'
      : !sourceReady ? { share: '请先填写分享链接', friend: '请先选择好友', group: '请先选择群组' }[syncType] : null;
  const pickFolders = () => (syncType === 'share' ? void openShareFolders() : setDialog('folders'));

  return (
    <Modal open={visible} title={task ? '编辑同步任务' : '新建同步任务'} width={760} destroyOnHidden forceRender
      okText="保存" cancelText="取消" confirmLoading={saving} onOk={save} onCancel={onClose}>
      <Form form={form} layout="horizontal" labelCol={{ span: 4 }} wrapperCol={{ span: 20 }} className="sync-task-form">
        <Form.Item name="account_uk" label="账户" rules={[{ required: true, message: '请选择' }]}>
          <Select placeholder="选择百度账户" onChange={(uk: number) => void chooseAccount(uk, accounts)}
            options={accounts.map((a) => ({ value: a.uk, label: <AccountLabel account={a} size={18} />, account: a }))}
            labelRender={({ value }) => {
              const chosen = accounts.find((a) => a.uk === value);
              return chosen ? <AccountLabel account={chosen} size={16} /> : String(value ?? '');
            }} />
        </Form.Item>
        <Form.Item name="name" label="名称" rules={[{ required: true, message: '请输入' }]}>
          <Input placeholder="任务名称" />
        </Form.Item>
        {syncType === 'share' && (
          <>
            <Form.Item name="share_link" label="分享链接" rules={[{ required: true, message: '请输入分享链接' }]}
              validateStatus={linkProblem ? 'error' : undefined} help={linkProblem ?? undefined}>
              <Input placeholder={`${DRIVE_WEB_ORIGIN}/s/1AbCdEfGhIjKlMn?pwd=abcd`} onBlur={() => void onLinkBlur()} />
            </Form.Item>
            {link && (
              <Row label="链接信息">
                <Tag>{`${DRIVE_WEB_ORIGIN}/s/${link.surl}${link.pwd ? `?pwd=${link.pwd}` : ''}`}</Tag>
                {keyLoading ? <span className="sync-muted">获取授权中...</span>
                  : linkProblem ? <Tag color="red">未授权</Tag>
                    : shareKey !== null && <Tag color="cyan">已授权</Tag>}
              </Row>
            )}
          </>
        )}
        {syncType === 'friend' && (
          <Row label="好友信息">
            <FriendCard friend={friend} onPick={() => { if (account) setDialog('friend'); }} />
            {noAccount && <span className="sync-muted sync-hint">请先选择账户</span>}
          </Row>
        )}
        {syncType === 'group' && (
          <Row label="群组" required>
            <GroupCard group={group} onPick={() => { if (account) setDialog('group'); }} />
            {noAccount && <span className="sync-muted sync-hint">请先选择账户</span>}
          </Row>
        )}
        <Row label="同步目录" required problem={problems.dirs}>
          <div className="sync-form-line">
            <Button size="small" disabled={Boolean(sourceHint)} loading={keyLoading && syncType === 'share'} onClick={pickFolders}>
              选择
            </Button>
            {sourceHint && <span className="sync-muted">{sourceHint}</span>}
          </div>
          <div className="sync-chips">
            {source.paths.map((path) => (
              <Tag key={path} color="blue" closable onClose={() => setSource((s) => withoutPath(s, path))}>
                {safeDecode(lastSegment(path))}
              </Tag>
            ))}
          </div>
        </Row>
        <Row label="保存目录" required problem={problems.target}>
          <div className="sync-form-line">
            <Button size="small" disabled={noAccount} onClick={() => setDialog('target')}>选择</Button>
            {targetPath && <Tag color="orange" icon={<FolderOutlined />}>{safeDecode(lastSegment(targetPath))}</Tag>}
          </div>
        </Row>
        <Form.Item name="schedule_type" label="调度" rules={[{ required: true }]}>
          <Select options={[{ value: 'interval', label: '间隔执行' }, { value: 'cron', label: 'Cron 表达式' }]} />
        </Form.Item>
        {scheduleType === 'cron' ? (
          <Form.Item name="cron_expression" label="Cron" rules={[{ required: true, message: '请输入' }]}
            extra={<CronExtra expression={cron} />}>
            <Input placeholder="0 12 * * *" />
          </Form.Item>
        ) : (
          <Form.Item name="interval_seconds" label="间隔">
            <Select options={INTERVALS} />
          </Form.Item>
        )}
        <Row label="同步规则">
          <SyncRulesEditor rules={rules} onChange={setRules} />
        </Row>
        <Form.Item name="created_after_days" label="时间过滤" extra="仅同步指定天数内创建的文件，留空则不限制">
          <Select allowClear placeholder="不限制" options={AGE_FILTERS} />
        </Form.Item>
        <Form.Item name="full_sync" label="镜像同步" valuePropName="checked" extra="目标目录中源不存在的文件将被删除">
          <MirrorSwitch />
        </Form.Item>
      </Form>

      {account && (
        <>
          <FriendPicker visible={dialog === 'friend'} account={account}
            onCancel={() => setDialog(null)}
            onConfirm={(chosen) => { setSource((s) => ({ ...s, friend: chosen, friendEntries: [], paths: [] })); setDialog(null); }} />
          <GroupPicker visible={dialog === 'group'} account={account}
            onCancel={() => setDialog(null)}
            onConfirm={(chosen) => { setSource((s) => ({ ...s, group: chosen, groupEntries: [], paths: [] })); setDialog(null); }} />
          {syncType === 'share' && link && accountWithToken && (
            <ShareFolderPicker visible={dialog === 'folders'} account={accountWithToken}
              sekey={shareKey !== null && shareKey !== 'cached' ? shareKey.value : ''} surl={link.surl}
              onCancel={() => setDialog(null)} onConfirm={(paths) => setPaths(paths)} />
          )}
          {syncType === 'friend' && friend && (
            <FriendFolderDialog visible={dialog === 'folders'} friendUk={friend.uk} rootName={friend.uname}
              account={account} title="选择好友目录" initialPath="/"
              onCancel={() => setDialog(null)}
              onConfirm={(entries) => setPaths(entries.map((e) => e.path), { friendEntries: entries })} />
          )}
          {syncType === 'group' && group && (
            <GroupFolderDialog visible={dialog === 'folders'} gid={group.gid} groupName={group.name}
              account={account} title="选择群组目录" onCancel={() => setDialog(null)}
              onConfirm={(entries) => setPaths(entries.map((e) => e.path), { groupEntries: entries })} />
          )}
          <TargetFolderDialog visible={dialog === 'target'} account={account}
            initialPath={targetPath || '/'} onCancel={() => setDialog(null)}
            onConfirm={(path) => { setTargetPath(path); setProblems((p) => ({ ...p, target: null })); setDialog(null); }} />
        </>
      )}
    </Modal>
  );
}
