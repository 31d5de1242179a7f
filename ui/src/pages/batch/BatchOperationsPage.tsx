// The batch page: one tab per batch operation. Every tab body stays mounted so
// a hidden tab keeps following its task.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { ProviderTab } from '../../app/pageIds';
import { PagePlaceholder } from '../../app/PagePlaceholder';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { useRunningBatchTasks } from '../../providers/BatchTaskProvider';
import { BatchCleanAdsTab } from './BatchCleanAdsTab';
import { BatchCopyMoveTab } from './BatchCopyMoveTab';
import { BatchInsertAdsTab } from './BatchInsertAdsTab';
import { BatchRenameTab } from './BatchRenameTab';
import { BatchShareTab } from './BatchShareTab';
import { BatchTransferTab } from './shareTransfer/BatchTransferTab';
import { SmartLinkTab } from './shareTransfer/SmartLinkTab';
import './BatchOperationsPage.css';

const TABS: { key: string; label: string; body: () => ReactNode }[] = [
  { key: 'copy', label: '批量复制', body: () => <BatchCopyMoveTab operation="copy" /> },
  { key: 'move', label: '批量移动', body: () => <BatchCopyMoveTab operation="move" /> },
  { key: 'rename', label: '批量重命名', body: () => <BatchRenameTab /> },
  { key: 'transfer_save', label: '批量转存', body: () => <BatchTransferTab /> },
  { key: 'smart_link', label: '智能转链', body: () => <SmartLinkTab /> },
  { key: 'insert_ads', label: '插广告', body: () => <BatchInsertAdsTab /> },
  { key: 'clean_ads', label: '清广告', body: () => <BatchCleanAdsTab /> },
  { key: 'share', label: '批量分享', body: () => <BatchShareTab /> },
];

const firstRunningTab = (running: string[]) => TABS.find((tab) => running.includes(tab.key))?.key;

// The page opens on the tab whose task runs, so a user coming back sees its
// progress and its stop; a task restored after the page opened takes the tab
// too, unless the user already chose one.
function useActiveTab(): [string, (key: string) => void] {
  const running = useRunningBatchTasks();
  const [active, setActive] = useState(() => firstRunningTab(running) ?? 'copy');
  const settled = useRef(firstRunningTab(running) !== undefined);
  useEffect(() => {
    const runningTab = firstRunningTab(running);
    if (settled.current || !runningTab) return;
    settled.current = true;
    setActive(runningTab);
  }, [running]);
  const choose = (key: string) => {
    settled.current = true;
    setActive(key);
  };
  return [active, choose];
}

function BaiduBatchPage() {
  const [active, setActive] = useActiveTab();
  return (
    <div className="batch-page">
      <div className="batch-tab-bar" role="tablist">
        {TABS.map((tab) => (
          <button key={tab.key} type="button" role="tab" aria-selected={tab.key === active}
            className={tab.key === active ? 'batch-tab active' : 'batch-tab'} onClick={() => setActive(tab.key)}>
            {tab.label}
          </button>
        ))}
      </div>
      {TABS.map((tab) => (
        <div key={tab.key} className="batch-tab-body" hidden={tab.key !== active}>{tab.body()}</div>
      ))}
    </div>
  );
}

export default function BatchOperationsPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  const { currentAccount } = useFileManagement();
  if (activeProviderTab !== 'baidu') return <PagePlaceholder text="夸克网盘批量处理即将上线" />;
  if (!currentAccount) return <PagePlaceholder text="请先在标题栏选择一个百度网盘账户" />;
  return <BaiduBatchPage />;
}
