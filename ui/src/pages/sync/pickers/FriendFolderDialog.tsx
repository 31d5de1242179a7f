// Picks folders from what one friend shared in messages: the messages that
// carry exactly one entry are the friend's libraries, browsed below them.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Tree } from 'antd';
import { handleSessionExpiredErrno } from '../../../accounts/sessionExpired';
import { withChildren, type FolderNode } from '../../../drive/FolderTree';
import type { DriveAccount } from '../../../types/drive';
import type { IsCurrent } from '../../../common/useBusy';
import { baiduSyncApi } from '../baiduSyncApi';
import { listSharedFolder } from '../sourcePaging';
import { entrySizeText } from '../runDisplay';
import type { FriendDirectorySelection, SharedFileEntry } from '../types';
import { SharedFolderPicker, type SharedFolderBrowser, type SharedFolderSource } from './SharedFolderPicker';
import { ellipsisTitle } from '../../../common/EllipsisText';

export type FriendFolderEntry = SharedFileEntry & { msg_id: string; from_uk: number; to_uk: number };

// The dialog stands at a folder's key, or at the root.
const ROOT = '/';
const ROOT_NODE: FolderNode = { key: ROOT, title: '全部文件' };
export const friendEntryKey = (entry: Pick<FriendFolderEntry, 'msg_id' | 'fs_id'>) => `${entry.msg_id}_${entry.fs_id}`;

const toSelection = (e: FriendFolderEntry): FriendDirectorySelection =>
  ({ msg_id: e.msg_id, fs_id: e.fs_id, path: e.path, server_filename: e.server_filename, from_uk: e.from_uk, to_uk: e.to_uk });
const nodes = (entries: FriendFolderEntry[]) => entries.map((e) => ({ key: friendEntryKey(e), title: e.server_filename }));

// The breadcrumb of a folder: the friend, then each segment of its path, a link
// where a folder of the same message with exactly that path has been seen.
function crumbsOf(entry: FriendFolderEntry | undefined, seen: ReadonlyMap<string, FriendFolderEntry>) {
  if (!entry) return [];
  const parts = entry.path.split('/').filter(Boolean);
  return parts.map((name, index) => {
    const path = '/' + parts.slice(0, index + 1).join('/');
    const match = [...seen.values()].find((e) => e.msg_id === entry.msg_id && e.path === path);
    return { name, key: match ? friendEntryKey(match) : null };
  });
}

type Browser = SharedFolderBrowser<FriendFolderEntry, string>;
const go = (browser: Browser, key: string) => (key === ROOT ? browser.open(ROOT) : browser.open(key, key));

export function FriendFolderDialog({ visible, friendUk, rootName, account, onCancel, onConfirm, title = '选择好友目录' }: {
  visible: boolean; friendUk: number; rootName: string; account: DriveAccount; onCancel: () => void;
  onConfirm: (entries: FriendDirectorySelection[]) => void; title?: string; initialPath?: string;
}) {
  const { message } = App.useApp();
  const [tree, setTree] = useState<FolderNode[]>([ROOT_NODE]);
  const grow = (key: string, entries: FriendFolderEntry[]) => setTree((current) => withChildren(current, key, nodes(entries)));

  const listRoot = useCallback(async (isCurrent: IsCurrent): Promise<FriendFolderEntry[]> => {
    const answer = await baiduSyncApi.listBaiduFriendSessions(account, { toUk: friendUk });
    if (answer.errno !== 0) throw answer.errno;
    const libraries = (answer.records?.list ?? [])
      .filter((session) => session.filelist?.list?.length === 1 && session.from_uk === friendUk
        && Number(session.filelist.list[0].isdir) === 1)
      .map((session) => ({ ...session.filelist.list[0], msg_id: session.msg_id, from_uk: session.from_uk, to_uk: session.to_uk }));
    if (isCurrent()) {
      grow(ROOT, libraries);
      if (libraries.length === 0) message.warning('该好友没有可用的文件库');
    }
    return libraries;
  }, [account, friendUk, message]);
  useEffect(() => { if (visible) setTree([ROOT_NODE]); }, [visible, listRoot]);

  // A refused page fails the whole folder.
  const listChildren = useCallback(async (parent: FriendFolderEntry, isCurrent: IsCurrent): Promise<FriendFolderEntry[]> => {
    const { errno, entries } = await listSharedFolder((page, num) => baiduSyncApi.listBaiduFriendFiles(account,
      { fromUk: parent.from_uk, toUk: parent.to_uk, msgId: parent.msg_id, fsId: parent.fs_id, page, num }), isCurrent);
    if (errno !== 0) throw errno;
    const folders = entries.filter((r) => Number(r.isdir) === 1)
      .map((r) => ({ ...r, msg_id: parent.msg_id, from_uk: parent.from_uk, to_uk: parent.to_uk }));
    if (isCurrent()) grow(friendEntryKey(parent), folders);
    return folders;
  }, [account]);

  const source = useMemo<SharedFolderSource<FriendFolderEntry, string>>(() => ({
    key: friendEntryKey,
    root: ROOT,
    into: (_, entry) => friendEntryKey(entry),
    listRoot,
    listChildren,
    failed: (failure, parent) => {
      if (!(typeof failure === 'number' && handleSessionExpiredErrno(failure))) {
        message.error(parent ? '加载文件列表失败' : '加载好友会话失败');
      }
    },
    unknown: () => void message.error('无法找到目录ID'),
  }), [listRoot, listChildren, message]);

  // The root's children come with its listing.
  const expand = async (browser: Browser, key: string) => {
    const parent = browser.seen.get(key);
    if (!parent) return;
    try {
      browser.remember(await listChildren(parent, () => true));
    } catch (failure) {
      console.error('加载子目录失败:', failure);
    }
  };

  return (
    <SharedFolderPicker<FriendFolderEntry, string> visible={visible} title={title} width={900} source={source} ticksByFolder
      onCancel={onCancel} onConfirm={(entries) => onConfirm(entries.map(toSelection))}
      pane={(browser) => (
        <Tree<FolderNode> className="sync-browser-tree ellipsis-tree" titleRender={ellipsisTitle} treeData={tree}
          defaultExpandedKeys={[ROOT]} selectedKeys={[browser.place]}
          loadData={(node) => expand(browser, String(node.key))}
          onSelect={(keys) => { if (keys.length) go(browser, String(keys[0])); }} />
      )}
      crumbs={(browser) => [{ title: <a onClick={() => browser.open(ROOT)}>{rootName}</a> },
        ...crumbsOf(browser.seen.get(browser.place), browser.seen).map((crumb) => ({
          title: crumb.key ? <a onClick={() => browser.open(crumb.key!, crumb.key!)}>{crumb.name}</a> : crumb.name,
        }))]}
      columns={[{ title: '大小', key: 'size', width: 120, render: (_, entry) => entrySizeText(Number(entry.size)) }]} />
  );
}
