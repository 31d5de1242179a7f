// The stored accounts with a tick and a save folder each; the folder tag opens
// a folders-only picker on that account's drive.
import { useState } from 'react';
import { Avatar, Checkbox, Tag, Tooltip } from 'antd';
import { FolderOutlined, QuestionCircleOutlined, TeamOutlined, UserOutlined } from '@ant-design/icons';
import type { BaiduAccount } from '../../../types/drive';
import { BatchSectionCard } from '../BatchSectionCard';
import { DriveFilePickerModal } from '../DriveFilePickerModal';
import type { TargetAccounts } from './useTargetAccounts';

export function TargetAccountsCard({ description, targets, disabled }: {
  description: string; targets: TargetAccounts; disabled: boolean;
}) {
  const [picking, setPicking] = useState<BaiduAccount | null>(null);
  const { accounts, selected, toggle, savePathOf, setSavePath } = targets;
  return (
    <BatchSectionCard title="目标账户" description={description} icon={<TeamOutlined />}
      extra={accounts.length > 0 && (
        <Tooltip title="点击文件夹图标可设置该账户的保存路径，默认保存到根目录"><QuestionCircleOutlined /></Tooltip>
      )}>
      {accounts.length === 0 ? <span className="batch-muted">暂无百度账户，请先在账户管理中添加</span> : (
        <>
          <span className="batch-muted">点击文件夹图标可修改保存路径</span>
          {accounts.map((account) => (
            <div key={account.uk} className="batch-inline-row share-target-row">
              <Checkbox value={account.uk} checked={selected.includes(account.uk)} disabled={disabled}
                onChange={(event) => toggle(account.uk, event.target.checked)}>
                <Avatar size="small" src={account.photo || undefined} icon={<UserOutlined />} /> {account.username}
              </Checkbox>
              <Tag color="blue" icon={<FolderOutlined />} className="share-target-path"
                style={{ cursor: disabled ? 'not-allowed' : 'pointer' }}
                onClick={() => { if (!disabled) setPicking(account); }}>
                {savePathOf(account.uk)}
              </Tag>
            </div>
          ))}
        </>
      )}
      <DriveFilePickerModal visible={picking !== null} account={picking}
        multiSelect={false} filterType="dirs_only" title={`选择 ${picking?.username ?? ''} 的保存路径`}
        onCancel={() => setPicking(null)}
        onConfirm={(files) => {
          if (picking && files[0]) setSavePath(picking.uk, files[0].path);
          setPicking(null);
        }} />
    </BatchSectionCard>
  );
}
