// The share-link transfer tab: pasted links saved into every ticked account,
// each into its own folder.
import { App } from 'antd';
import type { BaiduShareLink } from '../../../shareLinks/parseBaiduShareLinks';
import { batchApi } from '../batchApi';
import { useBatchTaskWithProgress } from '../useBatchTask';
import { ShareLinksCard } from './ShareLinksCard';
import { ShareTaskLayout } from './ShareTaskLayout';
import { TargetAccountsCard } from './TargetAccountsCard';
import './shareTransfer.css';
import { BdstokenError, useTargetAccounts } from './useTargetAccounts';
import { useStartGuard } from './useStartGuard';
import { useKeptState } from '../../../providers/BatchOperationsProvider';

export const TRANSFER_PLACEHOLDER = '粘贴百度网盘分享链接，每行一个\n如: 链接: https://pan.baidu.com/s/1xxxxxx?pwd=abcd 提取码: abcd';

export function BatchTransferTab() {
  const { message } = App.useApp();
  const task = useBatchTaskWithProgress('transfer_save');
  const targets = useTargetAccounts('transfer');
  const guard = useStartGuard(task.startTask);
  const [text, setText] = useKeptState('transfer.text', '');
  const [links, setLinks] = useKeptState<BaiduShareLink[]>('transfer.links', []);
  const running = task.isRunning;

  const onStart = () => guard(async () => {
    if (links.length === 0) { message.error('请先解析分享链接'); return; }
    if (targets.selected.length === 0) { message.error('请至少选择一个目标账户'); return; }
    try {
      const accounts = await targets.buildTargets();
      const id = await batchApi.batchBaiduTransferSave(links, accounts);
      task.startTask(id);
      message.success('批量转存任务已启动');
    } catch (error) {
      if (error instanceof BdstokenError) {
        message.error(error.message);
        return;
      }
      console.error('启动批量转存失败:', error);
      message.error('启动任务失败');
    }
  });

  return (
    <ShareTaskLayout task={task} operationType="transfer_save" startLabel="开始转存"
      canStart={links.length > 0 && targets.selected.length > 0} onStart={onStart}>
      <ShareLinksCard title="分享链接" description="粘贴百度网盘分享链接，支持批量解析"
        placeholder={TRANSFER_PLACEHOLDER}
        tooltip="支持粘贴百度分享链接，格式：链接地址 提取码（空格分隔），每行一条，也支持从推广文案中自动识别"
        text={text} onTextChange={setText} links={links} onLinksChange={setLinks} disabled={running} />
      <TargetAccountsCard description="选择要转存到的百度网盘账户" targets={targets} disabled={running} />
    </ShareTaskLayout>
  );
}
