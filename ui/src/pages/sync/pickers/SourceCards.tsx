// The chosen friend or group as the task form shows it, with a link to choose again.
import { Tooltip } from 'antd';
import type { BaiduFriend, BaiduGroup } from '../types';
import { FriendAvatar, friendDisplayName, GroupAvatar } from './SourceAvatars';

function EmptyCard({ text, action, onPick }: { text: string; action: string; onPick: () => void }) {
  return (
    <div className="sync-source-card empty">
      <span className="sync-muted">{text}</span>
      <a onClick={onPick}>{action}</a>
    </div>
  );
}

const lines = (entries: [string, string | null | undefined][]) =>
  entries.filter(([, value]) => value).map(([label, value]) => <div key={label}>{`${label}${value}`}</div>);

export function FriendCard({ friend, onPick }: { friend: BaiduFriend | null; onPick: () => void }) {
  if (!friend) return <EmptyCard text="未选择好友" action="选择好友" onPick={onPick} />;
  return (
    <Tooltip title={lines([['昵称: ', friend.nick_name], ['用户名: ', friend.uname], ['备注: ', friend.remark]])}>
      <div className="sync-source-card">
        <FriendAvatar friend={friend} size={36} letter />
        <div className="sync-picker-card-text">
          <strong>{friendDisplayName(friend)}</strong>
          {friend.nick_name && <span className="sync-muted">{friend.uname}</span>}
        </div>
        {friend.remark && <span className="sync-remark-chip">{`备注: ${friend.remark}`}</span>}
        <a onClick={onPick}>重新选择</a>
      </div>
    </Tooltip>
  );
}

export function GroupCard({ group, onPick }: { group: BaiduGroup | null; onPick: () => void }) {
  if (!group) return <EmptyCard text="未选择群组" action="选择群组" onPick={onPick} />;
  return (
    <Tooltip title={lines([['群组名称: ', group.name], ['备注: ', group.group_remark], ['群组ID: ', group.gid]])}>
      <div className="sync-source-card">
        <GroupAvatar group={group} size={36} blue />
        <div className="sync-picker-card-text"><strong>{group.name}</strong></div>
        {group.group_remark && <span className="sync-remark-chip">{`备注: ${group.group_remark}`}</span>}
        <a onClick={onPick}>重新选择</a>
      </div>
    </Tooltip>
  );
}
