import { Select } from 'antd';
import { BatchSectionCard } from './BatchSectionCard';
import { TooltipText } from './SourceFilesCard';
import { WarningOutlined } from '@ant-design/icons';

const ALL = [
  { value: 'skip', label: '跳过' }, { value: 'overwrite', label: '覆盖' }, { value: 'newcopy', label: '生成副本' },
];

export function ConflictCard({ value, onChange, disabled, allowOverwrite,
  description = '目标目录存在同名文件时的处理方式', tooltip = '当目标目录中已存在同名文件时的处理策略' }: {
  value: string; onChange: (value: string) => void; disabled: boolean; allowOverwrite: boolean;
  description?: string; tooltip?: string;
}) {
  return (
    <BatchSectionCard title="冲突处理" description={description} icon={<WarningOutlined />}>
      <div className="batch-inline-row">
        <span>文件已存在时</span> <TooltipText text={tooltip} />
        <Select size="small" style={{ width: 140 }} value={value} onChange={onChange} disabled={disabled}
          options={allowOverwrite ? ALL : ALL.filter((o) => o.value !== 'overwrite')} />
      </div>
    </BatchSectionCard>
  );
}
