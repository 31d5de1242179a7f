// The advertisement files and folders of the insert-ads tab, each once by fs_id.
import { useState } from 'react';
import { Button, Tag } from 'antd';
import { FileOutlined, FolderOutlined, GiftOutlined } from '@ant-design/icons';
import type { DriveAccount, FileItem } from '../../types/drive';
import { BatchSectionCard } from './BatchSectionCard';
import { DriveFilePickerModal } from './DriveFilePickerModal';

export function mergeByFsId(current: FileItem[], added: FileItem[]): FileItem[] {
  const result = [...current];
  for (const item of added) if (!result.some((f) => f.fs_id === item.fs_id)) result.push(item);
  return result;
}

export function AdSourcesCard({ items, onChange, disabled, account }: {
  items: FileItem[]; onChange: (items: FileItem[]) => void; disabled: boolean; account: DriveAccount | null;
}) {
  const [picking, setPicking] = useState(false);
  return (
    <BatchSectionCard title="广告文件/目录" description="选择要插入的广告文件或目录" icon={<GiftOutlined />}>
      <Button size="small" disabled={disabled} onClick={() => setPicking(true)}>选择广告文件</Button>
      <div className="batch-count">已选择 <b>{items.length}</b> 项</div>
      <div className="batch-tags">
        {items.length === 0 ? <span className="batch-muted">尚未选择广告文件</span>
          : items.map((item) => (
            <Tag key={item.fs_id} color="blue" closable={!disabled}
              icon={item.isdir === 1 ? <FolderOutlined /> : <FileOutlined />}
              onClose={() => onChange(items.filter((f) => f.fs_id !== item.fs_id))}>
              {item.server_filename}
            </Tag>
          ))}
      </div>
      <DriveFilePickerModal visible={picking} account={account} multiSelect title="选择广告文件"
        onCancel={() => setPicking(false)}
        onConfirm={(selected) => {
          onChange(mergeByFsId(items, selected));
          setPicking(false);
        }} />
    </BatchSectionCard>
  );
}
