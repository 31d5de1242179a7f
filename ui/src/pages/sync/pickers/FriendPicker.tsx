// Picks one friend of the account.
import type { DriveAccountWith } from '../../../types/drive';
import { baiduSyncApi } from '../baiduSyncApi';
import { friendCacheKey } from '../sourceCache';
import { loadAllFriends } from '../sourcePaging';
import type { BaiduFriend } from '../types';
import { CachedListPicker } from './CachedListPicker';
import { FriendAvatar, friendDisplayName } from './SourceAvatars';

const matchesFriend = (friend: BaiduFriend, needle: string) =>
  [friend.uname, friend.remark, friend.nick_name, String(friend.uk)].some((text) => (text ?? '').toLowerCase().includes(needle));

export function FriendPicker({ visible, onCancel, onConfirm, account }: {
  visible: boolean; onCancel: () => void; onConfirm: (friend: BaiduFriend) => void;
  // Its uk keys the cached list.
  account: DriveAccountWith<'uk'>;
}) {
  return (
    <CachedListPicker<BaiduFriend> visible={visible} accountUk={account.uk} title="选择好友" cacheKey={friendCacheKey}
      load={() => loadAllFriends((start, limit) => baiduSyncApi.listBaiduFriends(account, { start, limit }))}
      itemKey={(friend) => String(friend.uk)} matches={matchesFriend}
      searchPlaceholder="搜索好友（昵称、用户名、备注）" emptyText="暂无好友" fallbackError="加载好友列表失败"
      onCancel={onCancel} onConfirm={onConfirm}
      renderCard={(friend) => (
        <>
          <FriendAvatar friend={friend} size={48} />
          <div className="sync-picker-card-text">
            <strong>{friendDisplayName(friend)}</strong>
            {friend.nick_name && <span className="sync-muted">{friend.uname}</span>}
            {friend.remark && <span className="sync-remark">{`备注: ${friend.remark}`}</span>}
          </div>
        </>
      )} />
  );
}
