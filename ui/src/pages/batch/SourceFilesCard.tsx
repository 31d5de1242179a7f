// The sources card of the copy, move and rename tabs.
import { useState, type ReactNode } from 'react';
import { Button, Input, Tag, Tooltip } from 'antd';
import { FileOutlined, FolderOpenOutlined, FolderOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import type { DriveAccount, FileItem } from '../../types/drive';
import { BatchSectionCard } from './BatchSectionCard';
import { DriveFilePickerModal } from './DriveFilePickerModal';
import { EllipsisText } from '../../common/EllipsisText';

export function SourceFilesCard({ description, files, onChange, disabled, account, pickerTitle, children }: {
  description: string; files: FileItem[]; onChange: (files: FileItem[]) => void; disabled: boolean;
  account: DriveAccount | null; pickerTitle?: string; children?: ReactNode;
}) {
  const [picking, setPicking] = useState(false);
  return (
    <BatchSectionCard title="源文件选择" description={description} icon={<FolderOpenOutlined />}>
      <Button size="small" disabled={disabled} onClick={() => setPicking(true)}>选择文件/文件夹</Button>
      <div className="batch-count">已选择 <b>{files.length}</b> 项</div>
      <div className="batch-tags">
        {files.map((file) => (
          <Tag key={file.fs_id} color="blue" closable={!disabled}
            icon={file.isdir === 1 ? <FolderOutlined /> : <FileOutlined />}
            onClose={() => onChange(files.filter((f) => f.fs_id !== file.fs_id))}>
            <EllipsisText text={file.server_filename} />
          </Tag>
        ))}
      </div>
      {children}
      <DriveFilePickerModal visible={picking} account={account} multiSelect title={pickerTitle}
        initialFiles={files} onCancel={() => setPicking(false)}
        onConfirm={(selected) => { onChange(selected); setPicking(false); }} />
    </BatchSectionCard>
  );
}

export function FileTypeFilter({ value, onChange, disabled }: {
  value: string; onChange: (value: string) => void; disabled: boolean;
}) {
  return (
    <div className="batch-filter-row">
      <span>文件类型过滤:</span>
      <TooltipText text="留空处理所有文件，填写后自动递归扫描子目录匹配类型（如: txt,pdf,zip）" />
      <Input size="small" style={{ maxWidth: 400 }} disabled={disabled} value={value}
        placeholder="留空则处理全部内容，填写则递归查找匹配文件（如: txt,pdf,zip）"
        onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}

export function TooltipText({ text }: { text: string }) {
  return <Tooltip title={text}><QuestionCircleOutlined /></Tooltip>;
}
