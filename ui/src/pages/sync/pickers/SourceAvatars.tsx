// Pictures of friends and groups: the image when there is one, otherwise a
// stand-in; a group shows up to four member photos in a grid.
import { Avatar } from 'antd';
import { UserOutlined } from '@ant-design/icons';
import type { BaiduFriend, BaiduGroup } from '../types';

export const friendDisplayName = (friend: BaiduFriend) => friend.nick_name || friend.uname;

export function FriendAvatar({ friend, size, letter = false }: { friend: BaiduFriend; size: number; letter?: boolean }) {
  if (friend.avatar_url) return <Avatar size={size} src={friend.avatar_url} />;
  if (letter) {
    return <Avatar size={size} style={{ background: '#1677ff' }}>{friendDisplayName(friend).charAt(0).toUpperCase()}</Avatar>;
  }
  return <Avatar size={size} icon={<UserOutlined />} style={{ background: '#d9d9d9' }} />;
}

export function GroupAvatar({ group, size, blue = false }: { group: BaiduGroup; size: number; blue?: boolean }) {
  const photos = (group.photoinfo ?? []).map((p) => p.photo).filter(Boolean).slice(0, 4);
  if (photos.length === 0) {
    return (
      <span className="sync-group-avatar empty" style={{ width: size, height: size, background: blue ? '#1677ff' : '#d9d9d9' }}>
        群
      </span>
    );
  }
  return (
    <span className="sync-group-avatar" style={{ width: size, height: size }}>
      {photos.map((photo, index) => <img key={index} src={photo} alt="" />)}
    </span>
  );
}
