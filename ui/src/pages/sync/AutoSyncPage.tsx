// The auto-sync page: a tab per source type and the dashboard. Only the
// chosen tab is mounted.
import { lazy, Suspense, useEffect, useState } from 'react';
import { Spin } from 'antd';
import { onWindowEvent, WindowEvent } from '../../bridge';
import type { ProviderTab } from '../../app/pageIds';
import { PagePlaceholder } from '../../app/PagePlaceholder';
import { getBaiduAccounts } from '../../db/database';
import type { BaiduAccount } from '../../types/drive';
import { SyncTaskPanel } from './SyncTaskPanel';
import type { SyncType } from './types';
import { TASK_CHANGED_EVENT, useBridgeEvent } from './useBaiduSyncTasks';
import './AutoSyncPage.css';

// The charts stay out of the page's first load.
const SyncDashboard = lazy(() => import('./SyncDashboard'));

type TabKey = SyncType | 'dashboard';

const TABS: { key: TabKey; label: string }[] = [
  { key: 'share', label: '分享链接同步' },
  { key: 'friend', label: '好友文件同步' },
  { key: 'group', label: '群组文件同步' },
  { key: 'dashboard', label: '仪表盘' },
];

function BaiduAutoSync() {
  const [active, setActive] = useState<TabKey>('share');
  const [accounts, setAccounts] = useState<BaiduAccount[]>([]);
  const [changes, setChanges] = useState(0);

  useEffect(() => {
    const load = () => getBaiduAccounts().then(setAccounts).catch((e) => console.error('加载账户失败:', e));
    load();
    return onWindowEvent(WindowEvent.baiduAccountsUpdated, load);
  }, []);
  useBridgeEvent(TASK_CHANGED_EVENT, () => setChanges((n) => n + 1));

  return (
    <div className="sync-page">
      <div className="sync-tab-bar" role="tablist">
        {TABS.map((tab) => (
          <button key={tab.key} type="button" role="tab" aria-selected={tab.key === active}
            className={tab.key === active ? 'sync-tab active' : 'sync-tab'} onClick={() => setActive(tab.key)}>
            {tab.label}
          </button>
        ))}
      </div>
      <div className="sync-tab-body">
        {active === 'dashboard' ? (
          <Suspense fallback={<div className="sync-centered"><Spin /></div>}><SyncDashboard /></Suspense>
        ) : (
          <SyncTaskPanel key={active} syncType={active} accounts={accounts} refreshTrigger={changes} />
        )}
      </div>
    </div>
  );
}

export default function AutoSyncPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  if (activeProviderTab && activeProviderTab !== 'baidu') return <PagePlaceholder text="夸克网盘自动同步即将上线" />;
  return <BaiduAutoSync />;
}
