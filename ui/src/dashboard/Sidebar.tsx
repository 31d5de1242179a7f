import { NAV_PAGES } from './pages';
import type { PageId } from './pageIds';
import { UserMenu } from './UserMenu';
import { useAuth } from '../auth/AuthContext';

export function Sidebar({ pageId, onSelect }: { pageId: PageId; onSelect: (id: PageId) => void }) {
  const { user } = useAuth();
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
            onClick={() => onSelect(id)}
          >
            <Icon size={17} strokeWidth={1.8} />
            <span>{label}</span>
          </button>
        ))}
      </nav>
      <div className="sidebar__footer">
        <UserMenu user={{ nickname: user?.username || '用户', avatar: '' }} onNavigate={() => onSelect('profile')} />
      </div>
    </aside>
  );
}
