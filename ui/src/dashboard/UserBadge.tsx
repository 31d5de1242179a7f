import { Avatar, Dropdown } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import { useAuth } from '../auth/AuthContext';

export interface UserBadgeProps {
  user: { nickname: string; avatar: string };
  onNavigate: () => void;
}

export function UserBadge({ user, onNavigate }: UserBadgeProps) {
  const { logout } = useAuth();
  const items = [
    { key: 'profile', label: '个人信息', onClick: onNavigate },
    { key: 'logout', label: '退出登录', onClick: () => void logout() },
  ];
  return (
    <Dropdown menu={{ items }} placement="topLeft" trigger={['click']}>
      <div className="user-badge">
        <Avatar size={32} src={user.avatar || undefined} icon={<UserOutlined />} />
        <span className="user-badge__name">{user.nickname}</span>
      </div>
    </Dropdown>
  );
}
