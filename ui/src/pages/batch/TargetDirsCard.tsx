// The target folders card of the share and advertisement tabs: folders picked
// in several picks keep the order of their first pick, each once.
import { useState, type ReactNode } from 'react';
import { Button, Switch, Tag } from 'antd';
import { FolderAddOutlined } from '@ant-design/icons';
import type { DriveAccount } from '../../types/drive';
import { mergeDirs } from './batchOptions';
import { BatchSectionCard } from './BatchSectionCard';
import { DriveFilePickerModal } from './DriveFilePickerModal';
import { TooltipText } from './SourceFilesCard';
import { EllipsisText } from '../../common/EllipsisText';

export function TargetDirsCard({ description, buttonText, dirs, onChange, disabled, account, children }: {
  description: string; buttonText: string; dirs: string[]; onChange: (dirs: string[]) => void; disabled: boolean;
  account: DriveAccount | null; children?: ReactNode;
}) {
  const [picking, setPicking] = useState(false);
  return (
    <BatchSectionCard title="目标目录" description={description} icon={<FolderAddOutlined />}>
      <Button size="small" disabled={disabled} onClick={() => setPicking(true)}>{buttonText}</Button>
      <div className="batch-tags">
        {dirs.length === 0 ? <span className="batch-muted">尚未选择目标目录</span>
          : dirs.map((dir) => (
            <Tag key={dir} color="blue" closable={!disabled} onClose={() => onChange(dirs.filter((d) => d !== dir))}>
              <EllipsisText text={dir} />
            </Tag>
          ))}
      </div>
      {children}
      <DriveFilePickerModal visible={picking} account={account} multiSelect filterType="dirs_only"
        title="选择目标目录" onCancel={() => setPicking(false)}
        onConfirm={(selected) => {
          onChange(mergeDirs(dirs, selected.map((f) => f.path)));
          setPicking(false);
        }} />
    </BatchSectionCard>
  );
}

// One switch with its label and an optional help mark, as the cards show them.
export function SwitchRow({ label, tooltip, checked, onChange, disabled }: {
  label: string; tooltip?: string; checked: boolean; onChange: (checked: boolean) => void; disabled: boolean;
}) {
  return (
    <div className="batch-inline-row">
      <Switch size="small" checked={checked} onChange={onChange} disabled={disabled} aria-label={label} />
      <span>{label}</span>
      {tooltip && <TooltipText text={tooltip} />}
    </div>
  );
}
