import { Select } from 'antd';
import { BatchSectionCard } from './BatchSectionCard';
import { TooltipText } from './SourceFilesCard';
import { WarningOutlined } from '@ant-design/icons';

const ALL = [
  { value: 'skip', label: '跳过' }, { value: 'overwrite', label: '覆盖' }, { value: 'newcopy', label: '生成副本' },
];

// Said beside every policy: a folder the target already holds is merged, so
// the user's own files in it survive even 覆盖.
export const FOLDER_MERGE_TEXT = '覆盖只覆盖同名文件；同名文件夹不会被替换，而是合并：其中的文件按所选方式处理，目标文件夹中原有的其他文件保留';

export function ConflictCard({ value, onChange, disabled, allowOverwrite,
  description = '目标目录存在同名文件时的处理方式', tooltip = '当目标目录中已存在同名文件时的处理策略' }: {
  value: string; onChange: (value: string) => void; disabled: boolean; allowOverwrite: boolean;
  description?: string; tooltip?: string;
}) {
  return (
    <BatchSectionCard title="冲突处理" description={description} icon={<WarningOutlined />}>
      <div className="batch-inline-row">
        <span>文件已存在时</span> <TooltipText text={`${tooltip}。${FOLDER_MERGE_TEXT}`} />
        <Select size="small" style={{ width: 140 }} value={value} onChange={onChange} disabled={disabled}
          options={allowOverwrite ? ALL : ALL.filter((o) => o.value !== 'overwrite')} />
      </div>
    </BatchSectionCard>
  );
}
