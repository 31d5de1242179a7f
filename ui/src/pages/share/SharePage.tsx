// 分享管理: two tabs, the share list and the share monitor, both kept mounted
// so that the monitor's timer runs whichever tab (or page) is shown.
import { useCallback, useState } from 'react';
import type { ProviderTab } from '../../app/pageIds';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { ShareListPanel } from './ShareListPanel';
import { ShareMonitorPanel } from './ShareMonitorPanel';
import './SharePage.css';

const TABS = [
  { key: 'list', label: '分享列表' },
  { key: 'monitor', label: '分享监控' },
] as const;
type TabKey = (typeof TABS)[number]['key'];

function Placeholder({ text }: { text: string }) {
  return <div className="share-placeholder" data-testid="page-placeholder">{text}</div>;
}

export default function SharePage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  const { currentAccount } = useFileManagement();
  const [tab, setTab] = useState<TabKey>('list');
  const [collections, setCollections] = useState(0);
  const collected = useCallback(() => setCollections((n) => n + 1), []);
  if (activeProviderTab !== 'baidu') return <Placeholder text="夸克网盘分享管理即将上线" />;
  if (!currentAccount) return <Placeholder text="请先在标题栏选择一个百度网盘账户" />;
  return (
    <div className="share-page">
      <div className="share-tabs" role="tablist">
        {TABS.map(({ key, label }) => (
          <button key={key} type="button" role="tab" aria-selected={tab === key}
            className={tab === key ? 'share-tab active' : 'share-tab'} onClick={() => setTab(key)}>{label}</button>
        ))}
      </div>
      <div className="share-content">
        <div className="share-pane" data-pane="list" style={{ display: tab === 'list' ? undefined : 'none' }}>
          <ShareListPanel collections={collections} />
        </div>
        <div className="share-pane" data-pane="monitor" style={{ display: tab === 'monitor' ? undefined : 'none' }}>
          <ShareMonitorPanel onCollected={collected} />
        </div>
      </div>
    </div>
  );
}
