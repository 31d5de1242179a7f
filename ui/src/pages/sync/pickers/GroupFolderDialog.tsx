// Picks folders from a group's file libraries: each library message that
// carries exactly one entry, and the folders below it.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Avatar } from 'antd';
import { HomeOutlined, UserOutlined } from '@ant-design/icons';
import { handleSessionExpiredErrno } from '../../../accounts/sessionExpired';
import type { DriveAccount } from '../../../types/drive';
import type { IsCurrent } from '../../../common/useBusy';
import { baiduSyncApi } from '../baiduSyncApi';
import { listSharedFolder, loadGroupLibraries } from '../sourcePaging';
import type { GroupDirectorySelection, GroupLibrary } from '../types';
import { reportLoadFailure } from './loadFailure';
import { SharedFolderPicker, type SharedFolderBrowser, type SharedFolderSource } from './SharedFolderPicker';

export const groupEntryKey = (e: Pick<GroupDirectorySelection, 'gid' | 'msg_id' | 'fs_id'>) => `${e.gid}_${e.msg_id}_${e.fs_id}`;

// The dialog stands where the breadcrumb's trail leads.
interface Crumb { name: string; key: string | null }
const ALL: Crumb = { name: '全部文件', key: null };
type Library = GroupLibrary & { entry: GroupDirectorySelection };
type Browser = SharedFolderBrowser<GroupDirectorySelection, Crumb[]>;

const topLevel = (seen: ReadonlyMap<string, GroupDirectorySelection>) =>
  [...seen.values()].filter((e) => e.path.split('/').filter(Boolean).length === 1);

export function GroupFolderDialog({ visible, gid, groupName, account, onCancel, onConfirm, title = '选择群组目录' }: {
  visible: boolean; gid: string; groupName: string; account: DriveAccount; onCancel: () => void;
  onConfirm: (entries: GroupDirectorySelection[]) => void; title?: string;
}) {
  const { message } = App.useApp();
  const [libraries, setLibraries] = useState<Library[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const toast = useCallback((text: string) => message.error(text), [message]);

  const listRoot = useCallback(async (isCurrent: IsCurrent) => {
    const all = await loadGroupLibraries((limit) => baiduSyncApi.listBaiduGroupLibraries(account, { gid, limit }));
    const usable = all.filter((library) => library.file_list?.length === 1 && Number(library.file_list[0].isdir) === 1)
      .map((library) => {
        const file = library.file_list[0];
        const entry = { gid, msg_id: library.msg_id, fs_id: String(file.fs_id), path: file.path,
          server_filename: file.server_filename, from_uk: library.uk };
        return { ...library, entry };
      });
    if (isCurrent()) setLibraries(usable);
    return usable.map((library) => library.entry);
  }, [account, gid]);
  useEffect(() => { if (visible) setChosen(null); }, [visible, listRoot]);

  const listChildren = useCallback(async (parent: GroupDirectorySelection, isCurrent: IsCurrent) => {
    const answer = await listSharedFolder((page, num) => baiduSyncApi.listBaiduGroupFiles(account,
      { fromUk: parent.from_uk, msgId: parent.msg_id, gid: parent.gid, fsId: parent.fs_id, page, num }), isCurrent);
    if (answer.errno !== 0) throw answer.errno;
    return answer.entries.filter((r) => Number(r.isdir) === 1).map((r) => ({ gid: parent.gid, msg_id: parent.msg_id,
      fs_id: String(r.fs_id), path: r.path, server_filename: r.server_filename, from_uk: parent.from_uk }));
  }, [account]);

  const source = useMemo<SharedFolderSource<GroupDirectorySelection, Crumb[]>>(() => ({
    key: groupEntryKey,
    root: [ALL],
    into: (trail, entry) => [...trail, { name: entry.server_filename, key: groupEntryKey(entry) }],
    listRoot,
    listChildren,
    // A folder the drive refuses says nothing unless the cookies expired.
    failed: (failure, parent) => {
      if (typeof failure === 'number') handleSessionExpiredErrno(failure);
      else reportLoadFailure(failure, parent ? '加载文件列表失败' : '加载文件库列表失败', toast);
    },
    unknown: (key) => console.error('未找到目录:', key),
  }), [listRoot, listChildren, toast]);

  const showAll = (browser: Browser) => {
    setChosen(null);
    browser.show([ALL], topLevel(browser.seen));
  };
  const chooseLibrary = (browser: Browser, library: Library) => {
    setChosen(library.msg_id);
    const key = groupEntryKey(library.entry);
    browser.open([ALL, { name: library.entry.server_filename, key }], key);
  };
  const goTo = (browser: Browser, index: number) => {
    const trail = browser.place;
    const crumb = trail[index];
    if (index === trail.length - 1) return;
    if (!crumb.key) showAll(browser);
    else browser.open(trail.slice(0, index + 1), crumb.key);
  };

  return (
    <SharedFolderPicker<GroupDirectorySelection, Crumb[]> visible={visible} title={title} width={1000} source={source}
      needsSelection emptyText={chosen ? '暂无子目录' : '请选择文件库'} onCancel={onCancel} onConfirm={onConfirm}
      pane={(browser) => (
        <div className="sync-browser-tree sync-libraries" aria-label={groupName}>
          <a className={chosen === null ? 'sync-library all active' : 'sync-library all'} onClick={() => showAll(browser)}>全部文件</a>
          {libraries.length === 0 ? <div className="sync-muted">暂无文件库</div> : libraries.map((library) => (
            <div key={library.msg_id} className={chosen === library.msg_id ? 'sync-library active' : 'sync-library'}
              onClick={() => chooseLibrary(browser, library)}>
              {library.avatar_url ? <Avatar size={32} src={library.avatar_url} /> : <Avatar size={32} icon={<UserOutlined />} />}
              <div className="sync-picker-card-text">
                <span>{library.nick_name || library.uname}</span>
                <span className="sync-muted">{library.file_list[0]?.server_filename}</span>
              </div>
            </div>
          ))}
        </div>
      )}
      crumbs={(browser) => [{ title: <HomeOutlined /> }, ...browser.place.map((crumb, index) => ({
        title: index < browser.place.length - 1 ? <a onClick={() => goTo(browser, index)}>{crumb.name}</a> : crumb.name,
      }))]} />
  );
}
