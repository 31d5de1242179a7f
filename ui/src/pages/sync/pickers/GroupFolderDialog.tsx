// Picks folders from a group's file libraries: each library message that
// carries exactly one entry, and the folders below it.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Avatar, Breadcrumb, Checkbox, Modal, Spin, Table } from 'antd';
import { FolderOutlined, HomeOutlined, UserOutlined } from '@ant-design/icons';
import { handleSessionExpiredErrno } from '../../../accounts/sessionExpired';
import type { DriveAccount } from '../../../types/drive';
import { baiduSyncApi } from '../baiduSyncApi';
import { listSharedFolder, loadGroupLibraries } from '../sourcePaging';
import type { GroupDirectorySelection, GroupLibrary } from '../types';
import { reportLoadFailure } from './loadFailure';
import { SelectionLine } from './selectionLine';
import { EllipsisText } from '../../../common/EllipsisText';

export const groupEntryKey = (e: Pick<GroupDirectorySelection, 'gid' | 'msg_id' | 'fs_id'>) => `${e.gid}_${e.msg_id}_${e.fs_id}`;

interface Crumb { name: string; key: string | null }
const ALL: Crumb = { name: '全部文件', key: null };

export function GroupFolderDialog({ visible, gid, groupName, account, onCancel, onConfirm, title = '选择群组目录' }: {
  visible: boolean; gid: string; groupName: string; account: DriveAccount; onCancel: () => void;
  onConfirm: (entries: GroupDirectorySelection[]) => void; title?: string;
}) {
  const { message } = App.useApp();
  const [libraries, setLibraries] = useState<(GroupLibrary & { entry: GroupDirectorySelection })[]>([]);
  const [chosen, setChosen] = useState<string | null>(null);
  const [rows, setRows] = useState<GroupDirectorySelection[]>([]);
  const [crumbs, setCrumbs] = useState<Crumb[]>([ALL]);
  const [loading, setLoading] = useState(false);
  const [selected, setSelected] = useState<Map<string, GroupDirectorySelection>>(new Map());
  const seen = useRef(new Map<string, GroupDirectorySelection>());
  const request = useRef(0);
  const toast = useCallback((text: string) => message.error(text), [message]);

  const topLevel = () => [...seen.current.values()].filter((e) => e.path.split('/').filter(Boolean).length === 1);

  const loadLibraries = useCallback(async () => {
    const id = ++request.current;
    setLoading(true);
    try {
      const all = await loadGroupLibraries((limit) => baiduSyncApi.listBaiduGroupLibraries(account, { gid, limit }));
      if (id !== request.current) return;
      const usable = all.filter((library) => library.file_list?.length === 1 && Number(library.file_list[0].isdir) === 1)
        .map((library) => {
          const file = library.file_list[0];
          const entry = { gid, msg_id: library.msg_id, fs_id: String(file.fs_id), path: file.path,
            server_filename: file.server_filename, from_uk: library.uk };
          seen.current.set(groupEntryKey(entry), entry);
          return { ...library, entry };
        });
      setLibraries(usable);
      setRows(usable.map((library) => library.entry));
      setCrumbs([ALL]);
    } catch (error) {
      if (id === request.current) reportLoadFailure(error, '加载文件库列表失败', toast);
    } finally {
      if (id === request.current) setLoading(false);
    }
  }, [account, gid, toast]);

  const listFolder = useCallback(async (key: string, trail: Crumb[]) => {
    const parent = seen.current.get(key);
    if (!parent) {
      console.error('未找到目录:', key);
      return;
    }
    const id = ++request.current;
    setLoading(true);
    try {
      const answer = await listSharedFolder((page, num) => baiduSyncApi.listBaiduGroupFiles(account,
        { fromUk: parent.from_uk, msgId: parent.msg_id, gid: parent.gid, fsId: parent.fs_id, page, num }),
        () => id === request.current);
      if (id !== request.current) return;
      if (answer.errno !== 0) {
        handleSessionExpiredErrno(answer.errno);
        return;
      }
      const folders = answer.entries.filter((r) => Number(r.isdir) === 1).map((r) => {
        const entry = { gid: parent.gid, msg_id: parent.msg_id, fs_id: String(r.fs_id), path: r.path,
          server_filename: r.server_filename, from_uk: parent.from_uk };
        seen.current.set(groupEntryKey(entry), entry);
        return entry;
      });
      setRows(folders);
      setCrumbs(trail);
    } catch (error) {
      if (id === request.current) reportLoadFailure(error, '加载文件列表失败', toast);
    } finally {
      if (id === request.current) setLoading(false);
    }
  }, [account, toast]);

  useEffect(() => {
    if (!visible) return;
    seen.current = new Map();
    setSelected(new Map());
    setChosen(null);
    setRows([]);
    void loadLibraries();
  }, [visible, loadLibraries]);

  const showAll = () => {
    request.current++;
    setChosen(null);
    setRows(topLevel());
    setCrumbs([ALL]);
  };
  const chooseLibrary = (library: GroupLibrary & { entry: GroupDirectorySelection }) => {
    setChosen(library.msg_id);
    const key = groupEntryKey(library.entry);
    void listFolder(key, [ALL, { name: library.entry.server_filename, key }]);
  };
  const openFolder = (entry: GroupDirectorySelection) => {
    const key = groupEntryKey(entry);
    void listFolder(key, [...crumbs, { name: entry.server_filename, key }]);
  };
  const goTo = (index: number) => {
    const crumb = crumbs[index];
    if (index === crumbs.length - 1) return;
    if (!crumb.key) showAll();
    else void listFolder(crumb.key, crumbs.slice(0, index + 1));
  };
  const toggle = (entry: GroupDirectorySelection) => setSelected((current) => {
    const next = new Map(current);
    const key = groupEntryKey(entry);
    if (next.has(key)) next.delete(key);
    else next.set(key, entry);
    return next;
  });

  return (
    <Modal open={visible} title={title} width={1000} destroyOnHidden okText="确定" cancelText="取消" onCancel={onCancel}
      okButtonProps={{ disabled: selected.size === 0 }} onOk={() => onConfirm([...selected.values()])}>
      <div className="sync-dialog-body sync-browser">
        <div className="sync-browser-tree sync-libraries" aria-label={groupName}>
          <a className={chosen === null ? 'sync-library all active' : 'sync-library all'} onClick={showAll}>全部文件</a>
          {libraries.length === 0 ? <div className="sync-muted">暂无文件库</div> : libraries.map((library) => (
            <div key={library.msg_id} className={chosen === library.msg_id ? 'sync-library active' : 'sync-library'}
              onClick={() => chooseLibrary(library)}>
              {library.avatar_url ? <Avatar size={32} src={library.avatar_url} /> : <Avatar size={32} icon={<UserOutlined />} />}
              <div className="sync-picker-card-text">
                <span>{library.nick_name || library.uname}</span>
                <span className="sync-muted">{library.file_list[0]?.server_filename}</span>
              </div>
            </div>
          ))}
        </div>
        <div className="sync-browser-main">
          <Breadcrumb items={[{ title: <HomeOutlined /> }, ...crumbs.map((crumb, index) => ({
            title: index < crumbs.length - 1 ? <a onClick={() => goTo(index)}>{crumb.name}</a> : crumb.name,
          }))]} />
          <SelectionLine count={selected.size} hint={false} />
          <Spin spinning={loading}>
            <Table<GroupDirectorySelection> size="small" rowKey={groupEntryKey} dataSource={rows} pagination={false}
              scroll={{ y: 360 }} locale={{ emptyText: chosen ? '暂无子目录' : '请选择文件库' }}
              onRow={(entry) => ({ onClick: () => toggle(entry), onDoubleClick: () => openFolder(entry) })}
              columns={[{ key: 'mark', width: 40, render: (_, entry) => <Checkbox checked={selected.has(groupEntryKey(entry))} /> },
                { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
                <EllipsisText text={entry.server_filename}>
                  <a onClick={(e) => { e.stopPropagation(); openFolder(entry); }}><FolderOutlined /> {entry.server_filename}</a>
                </EllipsisText>
              ) }]} />
          </Spin>
        </div>
      </div>
    </Modal>
  );
}
