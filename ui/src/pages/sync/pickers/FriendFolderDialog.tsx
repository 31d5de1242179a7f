// Picks folders from what one friend shared in messages: the messages that
// carry exactly one entry are the friend's libraries, browsed below them.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Breadcrumb, Checkbox, Modal, Spin, Table, Tree } from 'antd';
import { FolderOutlined } from '@ant-design/icons';
import { handleSessionExpiredErrno } from '../../../accounts/sessionExpired';
import { withChildren, type FolderNode } from '../../../drive/FolderTree';
import type { DriveAccount } from '../../../types/drive';
import { baiduSyncApi } from '../baiduSyncApi';
import { listSharedFolder } from '../sourcePaging';
import { entrySizeText } from '../runDisplay';
import type { FriendDirectorySelection, SharedFileEntry } from '../types';
import { SelectionLine } from './selectionLine';
import { EllipsisText, ellipsisTitle } from '../../../common/EllipsisText';


export type FriendFolderEntry = SharedFileEntry & { msg_id: string; from_uk: number; to_uk: number };

const ROOT = '/';
export const friendEntryKey = (entry: Pick<FriendFolderEntry, 'msg_id' | 'fs_id'>) => `${entry.msg_id}_${entry.fs_id}`;

const toSelection = (e: FriendFolderEntry): FriendDirectorySelection =>
  ({ msg_id: e.msg_id, fs_id: e.fs_id, path: e.path, server_filename: e.server_filename, from_uk: e.from_uk, to_uk: e.to_uk });

// The breadcrumb of a folder: the friend, then each segment of its path, a link
// where a folder of the same message with exactly that path has been seen.
function crumbsOf(entry: FriendFolderEntry | undefined, seen: Map<string, FriendFolderEntry>) {
  if (!entry) return [];
  const parts = entry.path.split('/').filter(Boolean);
  return parts.map((name, index) => {
    const path = '/' + parts.slice(0, index + 1).join('/');
    const match = [...seen.values()].find((e) => e.msg_id === entry.msg_id && e.path === path);
    return { name, key: match ? friendEntryKey(match) : null };
  });
}

export function FriendFolderDialog({ visible, friendUk, rootName, account, onCancel, onConfirm, title = '选择好友目录' }: {
  visible: boolean; friendUk: number; rootName: string; account: DriveAccount; onCancel: () => void;
  onConfirm: (entries: FriendDirectorySelection[]) => void; title?: string; initialPath?: string;
}) {
  const { message } = App.useApp();
  const [position, setPosition] = useState(ROOT);
  const [rows, setRows] = useState<FriendFolderEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const [tree, setTree] = useState<FolderNode[]>([{ key: ROOT, title: '全部文件' }]);
  // Selected entries with the folder they were ticked in.
  const [selected, setSelected] = useState<Map<string, { entry: FriendFolderEntry; folder: string }>>(new Map());
  const seen = useRef(new Map<string, FriendFolderEntry>());
  const request = useRef(0);

  const remember = (entries: FriendFolderEntry[]) => entries.forEach((e) => seen.current.set(friendEntryKey(e), e));
  const nodes = (entries: FriendFolderEntry[]) => entries.map((e) => ({ key: friendEntryKey(e), title: e.server_filename }));

  const listSessions = useCallback(async (): Promise<FriendFolderEntry[]> => {
    const answer = await baiduSyncApi.listBaiduFriendSessions(account, { toUk: friendUk });
    if (answer.errno !== 0) throw answer.errno;
    return (answer.records?.list ?? [])
      .filter((session) => session.filelist?.list?.length === 1 && session.from_uk === friendUk
        && Number(session.filelist.list[0].isdir) === 1)
      .map((session) => ({ ...session.filelist.list[0], msg_id: session.msg_id, from_uk: session.from_uk, to_uk: session.to_uk }));
  }, [account, friendUk]);

  // A refused page fails the whole folder.
  const listFolder = useCallback(async (parent: FriendFolderEntry, isCurrent?: () => boolean): Promise<FriendFolderEntry[]> => {
    const { errno, entries } = await listSharedFolder((page, num) => baiduSyncApi.listBaiduFriendFiles(account,
      { fromUk: parent.from_uk, toUk: parent.to_uk, msgId: parent.msg_id, fsId: parent.fs_id, page, num }), isCurrent);
    if (errno !== 0) throw errno;
    return entries.filter((r) => Number(r.isdir) === 1)
      .map((r) => ({ ...r, msg_id: parent.msg_id, from_uk: parent.from_uk, to_uk: parent.to_uk }));
  }, [account]);

  const open = useCallback(async (key: string) => {
    const id = ++request.current;
    const parent = key === ROOT ? undefined : seen.current.get(key);
    if (key !== ROOT && !parent) {
      message.error('无法找到目录ID');
      return;
    }
    setLoading(true);
    try {
      const entries = parent ? await listFolder(parent, () => id === request.current) : await listSessions();
      if (id !== request.current) return;
      remember(entries);
      setRows(entries);
      setPosition(key);
      setTree((current) => withChildren(current, key, nodes(entries)));
      if (!parent && entries.length === 0) message.warning('该好友没有可用的文件库');
    } catch (failure) {
      if (id !== request.current) return;
      if (!(typeof failure === 'number' && handleSessionExpiredErrno(failure))) {
        message.error(parent ? '加载文件列表失败' : '加载好友会话失败');
      }
    } finally {
      if (id === request.current) setLoading(false);
    }
  }, [listFolder, listSessions, message]);

  useEffect(() => {
    if (!visible) return;
    setSelected(new Map());
    seen.current = new Map();
    setTree([{ key: ROOT, title: '全部文件' }]);
    setRows([]);
    // Folders are known only once their message is listed, so every opening starts at the friend's root.
    void open(ROOT);
  }, [visible, open]);

  // The root's children come with its listing.
  const expand = async (key: string) => {
    const parent = seen.current.get(key);
    if (!parent) return;
    try {
      const entries = await listFolder(parent);
      remember(entries);
      setTree((current) => withChildren(current, key, nodes(entries)));
    } catch (failure) {
      console.error('加载子目录失败:', failure);
    }
  };

  const tickedHere = rows.filter((e) => selected.has(friendEntryKey(e))).map(friendEntryKey);
  const replaceHere = (keys: string[]) => {
    setSelected((current) => {
      const next = new Map([...current].filter(([, item]) => item.folder !== position));
      for (const entry of rows) if (keys.includes(friendEntryKey(entry))) next.set(friendEntryKey(entry), { entry, folder: position });
      return next;
    });
  };
  const toggle = (entry: FriendFolderEntry) => {
    const key = friendEntryKey(entry);
    replaceHere(tickedHere.includes(key) ? tickedHere.filter((k) => k !== key) : [...tickedHere, key]);
  };

  const current = seen.current.get(position);
  return (
    <Modal open={visible} title={title} width={900} destroyOnHidden okText="确定" cancelText="取消" onCancel={onCancel}
      onOk={() => onConfirm([...selected.values()].map((item) => toSelection(item.entry)))}>
      <div className="sync-dialog-body sync-browser">
        <Tree<FolderNode> className="sync-browser-tree ellipsis-tree" titleRender={ellipsisTitle} treeData={tree} defaultExpandedKeys={[ROOT]} selectedKeys={[position]}
          loadData={(node) => expand(String(node.key))} onSelect={(keys) => { if (keys.length) void open(String(keys[0])); }} />
        <div className="sync-browser-main">
          <Breadcrumb items={[{ title: <a onClick={() => void open(ROOT)}>{rootName}</a> },
            ...crumbsOf(current, seen.current).map((crumb) => ({
              title: crumb.key ? <a onClick={() => void open(crumb.key!)}>{crumb.name}</a> : crumb.name,
            }))]} />
          <SelectionLine count={selected.size} />
          <Spin spinning={loading}>
            <Table<FriendFolderEntry> size="small" rowKey={friendEntryKey} dataSource={rows} pagination={false}
              scroll={{ y: 360 }}
              onRow={(entry) => ({ onClick: () => toggle(entry), onDoubleClick: () => void open(friendEntryKey(entry)) })}
              columns={[
                { key: 'mark', width: 40, render: (_, entry) => <Checkbox checked={selected.has(friendEntryKey(entry))} /> },
                { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
                  <EllipsisText text={entry.server_filename}>
                    <a onClick={(e) => { e.stopPropagation(); void open(friendEntryKey(entry)); }}>
                      <FolderOutlined /> {entry.server_filename}
                    </a>
                  </EllipsisText>
                ) },
                { title: '大小', key: 'size', width: 120, render: (_, entry) => entrySizeText(Number(entry.size)) },
              ]} />
          </Spin>
        </div>
      </div>
    </Modal>
  );
}
