// The signed-in user's badge in the sidebar footer, with its menu opening
// upwards: the profile page and the sign-out.
import { useEffect, useRef, useState } from 'react';
import { ChevronUp, LogOut, User } from 'lucide-react';
import { useAuth } from '../auth/AuthContext';
import { initialOf } from './userBadge';

export interface UserMenuProps {
  user: { nickname: string; avatar: string };
  onNavigate: () => void;
}

function Initial({ nickname }: { nickname: string }) {
  return <span className="user-avatar" aria-hidden>{initialOf(nickname)}</span>;
}

export function UserMenu({ user, onNavigate }: UserMenuProps) {
  const { logout } = useAuth();
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (!root.current?.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', closeOutside);
    return () => document.removeEventListener('mousedown', closeOutside);
  }, [open]);

  return (
    <div className="user-menu" ref={root}>
      {open && (
        <div className="user-dropdown" role="menu">
          <div className="user-dropdown__header">
            <Initial nickname={user.nickname} />
            <span className="user-dropdown__name">{user.nickname}</span>
          </div>
          <div className="user-dropdown__divider" />
          <button type="button" role="menuitem" className="user-dropdown__item"
            onClick={() => { setOpen(false); onNavigate(); }}>
            <User size={15} /> 个人信息
          </button>
          <div className="user-dropdown__divider" />
          <button type="button" role="menuitem" className="user-dropdown__item logout-item"
            onClick={() => { setOpen(false); void logout(); }}>
            <LogOut size={15} /> 退出登录
          </button>
        </div>
      )}
      <button type="button" className="user-info-button" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <Initial nickname={user.nickname} />
        <span className="user-info-button__name">{user.nickname}</span>
        <ChevronUp size={14} className={`dropdown-arrow${open ? ' open' : ''}`} />
      </button>
    </div>
  );
}
