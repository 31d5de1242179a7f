import { Tooltip } from 'antd';
import { LoaderCircle } from 'lucide-react';
import { NAV_PAGES } from './pages';
import { useRunningBatchTasks } from '../providers/BatchTaskProvider';
import type { PageId } from '../app/pageIds';
import { UserMenu } from './UserMenu';
import { useAuth } from '../auth/AuthContext';
import { badgeName } from './userBadge';

export function Sidebar({ pageId, onSelect }: { pageId: PageId; onSelect: (id: PageId) => void }) {
  const { user } = useAuth();
  const batchRunning = useRunningBatchTasks().length > 0;
  return (
    <aside className="sidebar">
      <nav className="sidebar__nav">
        {NAV_PAGES.map(({ id, label, icon: Icon }) => (
          <button
            key={id}
            type="button"
            data-nav={id}
            className={`nav-item${pageId === id ? ' nav-item--active' : ''}`}
            aria-current={pageId === id ? 'page' : undefined}
            title={label}
            onClick={() => onSelect(id)}
          >
            <Icon size={17} strokeWidth={1.8} />
            <span className="nav-item__label">{label}</span>
            {id === 'batch-operations' && batchRunning && <RunningMark />}
          </button>
        ))}
      </nav>
      <div className="sidebar__footer">
        <UserMenu user={{ nickname: badgeName(user), avatar: '' }} onNavigate={() => onSelect('profile')} />
      </div>
    </aside>
  );
}

// Shown on the batch page's entry while one of its tasks runs, on every page.
function RunningMark() {
  return (
    <Tooltip title="任务运行中" placement="right">
      <span className="nav-item__running" data-testid="batch-running" aria-label="任务运行中">
        <LoaderCircle size={14} strokeWidth={2} />
      </span>
    </Tooltip>
  );
}
