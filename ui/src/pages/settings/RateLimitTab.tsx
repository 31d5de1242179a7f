import { useCallback, useEffect, useMemo, useState } from 'react';
import { App, Button, Card, InputNumber, Popconfirm, Space, Table, Tooltip, Typography } from 'antd';
import { typedNumber } from '../../common/fullWidth';
import { QuestionCircleOutlined } from '@ant-design/icons';
import type { ColumnsType } from 'antd/es/table';
import { invoke } from '../../bridge';
import { useLeaveGuard } from '../../app/leaveGuard';
import {
  applyRateLimitEdit, buildRateLimitRows, fieldProblem, rateLimitProblem, type EditableField, type RateLimitRow,
} from './rateLimitRows';
import type { BatchConfig } from './types';
import { useBusy } from '../../common/useBusy';

const HELP = {
  rate: '每秒允许的请求数，值越小限流越严格，例如 0.5 表示每 2 秒允许 1 个请求',
  capacity: '令牌桶容量，允许的瞬时突发请求数。例如容量为 5 时，可以一次发出 5 个请求，之后按速率补充',
  concurrency: '同一账户、同一接口同时进行的最大请求数。例如并发为 3 时，最多 3 个请求同时进行',
};

function HelpTitle({ title, help }: { title: string; help: string }) {
  return (
    <Space size={4}>
      {title}
      <Tooltip title={help}>
        <QuestionCircleOutlined style={{ color: 'var(--color-text-muted)' }} />
      </Tooltip>
    </Space>
  );
}

function RowLabel({ row }: { row: RateLimitRow }) {
  if (row.kind === 'default') return <Typography.Text strong>{row.label}</Typography.Text>;
  if (row.kind === 'group-head') return <span style={{ fontWeight: 600 }}>{row.label}</span>;
  return <span style={{ paddingLeft: 16 }}>{row.label}</span>;
}

// Leaving the page drops the edits not yet saved: the user is asked first.
function useUnsavedEditsGuard(config: BatchConfig | null, saved: BatchConfig | null) {
  const { modal } = App.useApp();
  const unsaved = config !== null && JSON.stringify(config) !== JSON.stringify(saved);
  const guard = useCallback((leave: () => void) => {
    modal.confirm({
      title: '限流配置有未保存的修改',
      content: '离开此页面将丢失这些修改。',
      okText: '离开',
      cancelText: '继续编辑',
      onOk: leave,
    });
  }, [modal]);
  useLeaveGuard(unsaved ? guard : null);
}

export function RateLimitTab() {
  const { message } = App.useApp();
  const [config, setConfig] = useState<BatchConfig | null>(null);
  // The configuration as the back end holds it: as loaded, saved or reset.
  const [saved, setSaved] = useState<BatchConfig | null>(null);
  const [loading, whileLoading] = useBusy(true);
  const [saving, whileSaving] = useBusy();
  useUnsavedEditsGuard(config, saved);

  const settle = (settled: BatchConfig) => {
    setConfig(settled);
    setSaved(settled);
  };

  useEffect(() => {
    void whileLoading(() => invoke<BatchConfig>('get_rate_limit_config').then(settle, () => undefined));
  }, [whileLoading]);

  const rows = useMemo(() => (config ? buildRateLimitRows(config) : []), [config]);

  const edit = (row: RateLimitRow, field: EditableField) => (value: number | null) =>
    setConfig((current) => (current ? applyRateLimitEdit(current, row.key, field, value) : current));

  // No min or max on the inputs: they would silently correct a typed 0 or -1;
  // an impossible value is marked here and refused on save instead.
  const numberCell = (field: EditableField, step: number) => (_: unknown, row: RateLimitRow) => {
    const problem = fieldProblem(field, row.entry[field]);
    return (
      <Tooltip title={problem} open={problem ? undefined : false}>
        <InputNumber
          size="small"
          step={step}
          value={row.entry[field]}
          parser={typedNumber}
          onChange={edit(row, field)}
          status={problem ? 'error' : undefined}
          aria-label={`${row.key} ${field}`}
          style={{ width: '100%' }}
        />
      </Tooltip>
    );
  };

  const columns: ColumnsType<RateLimitRow> = [
    { title: '功能', key: 'label', width: 240, render: (_, row) => <RowLabel row={row} /> },
    { title: <HelpTitle title="速率 (req/s)" help={HELP.rate} />, key: 'rate', width: 130, render: numberCell('rate', 0.1) },
    { title: <HelpTitle title="桶容量" help={HELP.capacity} />, key: 'capacity', width: 110, render: numberCell('capacity', 1) },
    { title: <HelpTitle title="并发数" help={HELP.concurrency} />, key: 'concurrency', width: 110, render: numberCell('concurrency', 1) },
  ];

  const save = async () => {
    if (!config) return;
    const problem = rateLimitProblem(rows);
    if (problem) {
      message.error(`保存失败: ${problem}`);
      return;
    }
    await whileSaving(async () => {
      try {
        await invoke('save_rate_limit_config', { config });
        setSaved(config);
        message.success('限流配置已保存，立即生效');
      } catch (error) {
        message.error(`保存失败: ${error}`);
      }
    });
  };

  const reset = async () => {
    await whileSaving(async () => {
      try {
        settle(await invoke<BatchConfig>('reset_rate_limit_config'));
        message.success('已恢复默认配置');
      } catch (error) {
        message.error(`恢复失败: ${error}`);
      }
    });
  };

  return (
    <Card
      title="百度网盘 API 限流配置"
      style={{ height: '100%', display: 'flex', flexDirection: 'column' }}
      styles={{ body: { flex: 1, minHeight: 0, display: 'flex', flexDirection: 'column', gap: 12 } }}
    >
      <Typography.Text type="secondary">
        配置每个百度网盘 API 接口的限流参数。修改后立即生效，无需重启应用。
      </Typography.Text>
      <div style={{ flex: 1, minHeight: 0 }}>
        <Table<RateLimitRow>
          size="small"
          rowKey="key"
          columns={columns}
          dataSource={rows}
          loading={loading}
          pagination={false}
          scroll={{ y: 'calc(100vh - 360px)' }}
          data-testid="rate-limit-table"
        />
      </div>
      <Space>
        <Button type="primary" loading={saving} onClick={save}>
          保存配置
        </Button>
        <Popconfirm
          title="确认恢复默认配置？"
          description="所有自定义限流参数将被重置"
          okText="确认"
          cancelText="取消"
          onConfirm={reset}
        >
          <Button loading={saving}>恢复默认</Button>
        </Popconfirm>
      </Space>
    </Card>
  );
}
