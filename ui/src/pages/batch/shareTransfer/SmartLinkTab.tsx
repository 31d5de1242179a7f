// The smart-link tab: a pasted text's links saved into every ticked account,
// shared again from there, and the text rewritten per account with the new
// links and codes.
import { useEffect, useRef, useState } from 'react';
import { App, Input, Radio, Switch, Tooltip } from 'antd';
import { QuestionCircleOutlined, ShareAltOutlined } from '@ant-design/icons';
import type { BaiduShareLink } from '../../../shareLinks/parseBaiduShareLinks';
import { batchApi } from '../batchApi';
import { BatchSectionCard } from '../BatchSectionCard';
import { useBatchTaskWithProgress } from '../useBatchTask';
import { ShareLinksCard } from './ShareLinksCard';
import { ShareTaskLayout } from './ShareTaskLayout';
import { SmartLinkResultCard } from './SmartLinkResults';
import { TargetAccountsCard } from './TargetAccountsCard';
import './shareTransfer.css';
import type { SmartLinkResult } from './types';
import { useTargetAccounts } from './useTargetAccounts';
import { useKeptState } from '../../../providers/BatchOperationsProvider';
import { useStartGuard } from './useStartGuard';

const PERIODS = [{ value: 1, label: '1天' }, { value: 7, label: '7天' }, { value: 30, label: '30天' }, { value: 0, label: '永久' }];

// A fixed password goes to the drive as typed: exactly four letters or digits.
export function customPasswordProblem(random: boolean, pwd: string): string | null {
  if (random || pwd === '') return null;
  if (pwd.length !== 4) return '自定义密码必须为4位';
  return /^[A-Za-z0-9]{4}$/.test(pwd) ? null : '分享密码必须为4位字母或数字';
}

function parseResult(text: string | null | undefined): SmartLinkResult | null {
  if (!text) return null;
  try {
    const value = JSON.parse(text) as SmartLinkResult;
    return Array.isArray(value?.account_results) ? value : null;
  } catch {
    return null;
  }
}

export function SmartLinkTab() {
  const { message } = App.useApp();
  const [result, setResult] = useState<SmartLinkResult | null>(null);
  const task = useBatchTaskWithProgress('smart_link', (payload) => setResult(payload as SmartLinkResult));
  const targets = useTargetAccounts('smartLink');
  const guard = useStartGuard(task.startTask);
  const [text, setText] = useKeptState('smartLink.text', '');
  const [links, setLinks] = useKeptState<BaiduShareLink[]>('smartLink.links', []);
  const [period, setPeriod] = useState(0);
  const [randomPwd, setRandomPwd] = useState(true);
  const [customPwd, setCustomPwd] = useState('');
  const running = task.isRunning;

  // A finished task shown again (the page was left, or the program restarted)
  // brings back its stored result, once per task.
  const restoredFor = useRef<string | null>(null);
  const { taskId } = task;
  useEffect(() => {
    if (!taskId || running || restoredFor.current === taskId) return;
    restoredFor.current = taskId;
    let left = false;
    batchApi.getBatchHistoryDetail(taskId)
      .then((row) => {
        const stored = parseResult(row?.result_json);
        if (!left && stored) setResult((shown) => shown ?? stored);
      })
      .catch(() => { /* nothing stored to show */ });
    return () => { left = true; };
  }, [taskId, running]);

  const onStart = () => guard(async () => {
    if (links.length === 0) { message.error('请先解析分享链接'); return; }
    if (targets.selected.length === 0) { message.error('请至少选择一个目标账户'); return; }
    const problem = customPasswordProblem(randomPwd, customPwd);
    if (problem) { message.error(problem); return; }
    try {
      const accounts = await targets.buildTargets();
      const id = await batchApi.batchSmartLinkTransfer({
        input_text: text, links, target_accounts: accounts, share_period: period,
        share_pwd: randomPwd ? '' : customPwd,
      });
      restoredFor.current = id;
      task.startTask(id);
      setResult(null);
      message.success('智能转链任务已启动');
    } catch (error) {
      console.error('启动智能转链失败:', error);
      message.error('启动任务失败');
    }
  });

  return (
    <ShareTaskLayout task={task} operationType="smart_link" startLabel="开始智能转链"
      canStart={links.length > 0 && targets.selected.length > 0} onStart={onStart}>
      <ShareLinksCard title="推广内容" description="粘贴包含百度网盘分享链接的推广文本"
        placeholder="粘贴包含百度网盘分享链接的推广文本，系统将自动解析并替换链接"
        tooltip="粘贴包含百度网盘分享链接的文本，系统将自动识别链接并转为新链接"
        text={text} onTextChange={setText} links={links} onLinksChange={setLinks} onParsed={() => setResult(null)}
        disabled={running} />
      <BatchSectionCard title="分享设置" description="设置新分享链接的有效期和密码" icon={<ShareAltOutlined />}>
        <div className="batch-inline-row">
          <span>有效期</span>
          <Tooltip title="设置分享链接的有效期，永久有效受百度网盘平台限制"><QuestionCircleOutlined /></Tooltip>
          <Radio.Group size="small" optionType="button" value={period} disabled={running} options={PERIODS}
            onChange={(event) => setPeriod(event.target.value as number)} />
        </div>
        <div className="batch-inline-row">
          <span>密码</span>
          <Tooltip title="随机生成4位分享密码，也可关闭后自定义密码"><QuestionCircleOutlined /></Tooltip>
          <Switch size="small" checked={randomPwd} disabled={running} onChange={setRandomPwd} />
          <span>随机生成</span>
          {!randomPwd && (
            <Input size="small" style={{ width: 100 }} placeholder="4位密码" value={customPwd} disabled={running}
              onChange={(event) => setCustomPwd(event.target.value.slice(0, 4))} aria-label="自定义密码" />
          )}
        </div>
      </BatchSectionCard>
      <TargetAccountsCard description="选择要转存到的百度网盘账户，每个账户可单独设置保存路径" targets={targets}
        disabled={running} />
      {result && result.account_results.length > 0 &&
        result.account_results.map((account, i) => <SmartLinkResultCard key={`${account.uk}-${i}`} result={account} />)}
    </ShareTaskLayout>
  );
}
