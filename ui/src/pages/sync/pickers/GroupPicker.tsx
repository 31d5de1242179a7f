// Picks one group of the account.
import type { DriveAccountWith } from '../../../types/drive';
import { baiduSyncApi } from '../baiduSyncApi';
import { groupCacheKey } from '../sourceCache';
import { loadAllGroups } from '../sourcePaging';
import type { BaiduGroup } from '../types';
import { CachedListPicker } from './CachedListPicker';
import { GroupAvatar } from './SourceAvatars';

const matchesGroup = (group: BaiduGroup, needle: string) =>
  [group.name, group.group_remark, group.gid].some((text) => (text ?? '').toLowerCase().includes(needle));

export function GroupPicker({ visible, onCancel, onConfirm, account }: {
  visible: boolean; onCancel: () => void; onConfirm: (group: BaiduGroup) => void;
  // Its uk keys the cached list.
  account: DriveAccountWith<'uk'>;
}) {
  return (
    <CachedListPicker<BaiduGroup> visible={visible} accountUk={account.uk} title="选择群组" cacheKey={groupCacheKey}
      load={() => loadAllGroups((start, limit) => baiduSyncApi.listBaiduGroups(account, { start, limit }))}
      itemKey={(group) => group.gid} matches={matchesGroup}
      searchPlaceholder="搜索群组（名称、备注）" emptyText="暂无群组" fallbackError="加载群组列表失败"
      onCancel={onCancel} onConfirm={onConfirm}
      renderCard={(group) => (
        <>
          <GroupAvatar group={group} size={48} />
          <div className="sync-picker-card-text">
            <strong>{group.name}</strong>
            {group.group_remark && <span className="sync-remark">{`备注: ${group.group_remark}`}</span>}
          </div>
        </>
      )} />
  );
}
