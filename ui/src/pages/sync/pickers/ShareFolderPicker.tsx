// Picks folders inside a share link. Deeper listings need the share's id and
// owner, which the root listing gives.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Breadcrumb, Button, Checkbox, Modal, Space, Table, Tag } from 'antd';
import { FolderOutlined } from '@ant-design/icons';
import { handleSessionExpiredErrno, isSessionExpiredError, showSessionExpiredNotice } from '../../../accounts/sessionExpired';
import type { DriveAccountWith } from '../../../types/drive';
import { shareSourceApi } from '../baiduSyncApi';
import { lastSegment } from '../folderTags';
import type { ShareFileEntry } from '../types';
import { errorText } from '../useBaiduSyncTasks';
import { EllipsisText } from '../../../common/EllipsisText';
import { useBusy } from '../../../common/useBusy';

export function ShareFolderPicker({ visible, account, sekey, surl, onCancel, onConfirm }: {
  // A share's listing needs the account's bdstoken.
  visible: boolean; account: DriveAccountWith<'bdstoken'>; sekey: string; surl: string;
  onCancel: () => void; onConfirm: (paths: string[]) => void;
}) {
  const { message } = App.useApp();
  const [rows, setRows] = useState<ShareFileEntry[]>([]);
  const [stack, setStack] = useState<string[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [loading, whileLoading] = useBusy();
  const share = useRef({ shareid: 0, uk: 0 });

  const list = useCallback((nextStack: string[]) => whileLoading(async (isCurrent) => {
    const dir = nextStack.at(-1);
    try {
      const answer = await shareSourceApi.listShareFiles(account, { sekey, surl, dir,
        shareid: dir ? share.current.shareid : null, uk: dir ? share.current.uk : null });
      if (!isCurrent()) return;
      if (answer.errno !== 0) {
        if (!handleSessionExpiredErrno(answer.errno)) message.error(`加载目录失败: errno=${answer.errno}`);
        return;
      }
      if (answer.share_id) share.current.shareid = answer.share_id;
      if (answer.uk) share.current.uk = answer.uk;
      setRows((answer.list ?? []).filter((entry) => String(entry.isdir) === '1'));
      setStack(nextStack);
    } catch (error) {
      if (!isCurrent()) return;
      if (isSessionExpiredError(error)) showSessionExpiredNotice();
      else message.error(`加载目录失败: ${errorText(error)}`);
    }
  }), [account, sekey, surl, message, whileLoading]);

  useEffect(() => {
    if (!visible) return;
    share.current = { shareid: 0, uk: 0 };
    setSelected([]);
    setStack([]);
    setRows([]);
    void list([]);
  }, [visible, list]);

  const toggle = (path: string) =>
    setSelected((current) => (current.includes(path) ? current.filter((p) => p !== path) : [...current, path]));

  return (
    <Modal open={visible} title="选择源目录" width={800} destroyOnHidden onCancel={onCancel}
      footer={(
        <div className="sync-share-footer">
          <span>已选择 <strong>{selected.length}</strong> 个目录</span>
          <Space>
            <Button onClick={onCancel}>取消</Button>
            <Button type="primary" disabled={selected.length === 0} onClick={() => onConfirm(selected)}>确定</Button>
          </Space>
        </div>
      )}>
      <Breadcrumb items={[{ title: <a onClick={() => void list([])}>根目录</a> },
        ...stack.map((dir, index) => ({
          title: <a onClick={() => void list(stack.slice(0, index + 1))}>{lastSegment(dir)}</a>,
        }))]} />
      {selected.length > 0 && (
        <div className="sync-chips">
          {selected.map((path) => (
            <Tag key={path} closable onClose={() => toggle(path)}>{path}</Tag>
          ))}
        </div>
      )}
      <Table<ShareFileEntry> size="small" rowKey="path" dataSource={rows} loading={loading} pagination={false}
        scroll={{ y: 350 }} locale={{ emptyText: '此目录为空' }}
        onRow={(entry) => ({ onClick: () => toggle(entry.path), onDoubleClick: () => void list([...stack, entry.path]) })}
        columns={[
          { key: 'mark', width: 40, render: (_, entry) => <Checkbox checked={selected.includes(entry.path)} /> },
          { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
            <EllipsisText text={entry.server_filename}>
              <a onClick={(e) => { e.stopPropagation(); void list([...stack, entry.path]); }}>
                <FolderOutlined /> {entry.server_filename}
              </a>
            </EllipsisText>
          ) },
          { title: '大小', key: 'size', width: 80, render: () => '-' },
          { title: '类型', key: 'type', width: 80, render: () => '文件夹' },
        ]} />
    </Modal>
  );
}
