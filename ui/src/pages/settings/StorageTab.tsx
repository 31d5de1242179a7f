import { useCallback, useEffect, useState } from 'react';
import { App, Button, Divider, Popconfirm, Select, Space, Typography } from 'antd';
import { DeleteOutlined, FolderOpenOutlined, RollbackOutlined } from '@ant-design/icons';
import { invoke, isDesktopShell, pickFolder } from '../../bridge';
import {
  CLEANUP_ALL_DESCRIPTION, cleanupConfirmDescription, cleanupConfirmTitle, DEFAULT_RETENTION_DAYS, RETENTION_CHOICES,
} from './cleanupTitles';
import { FolderPathModal } from './FolderPathModal';
import { formatSize } from './formatSize';
import { StorageRing } from './StorageRing';
import { otherSize, storageSegments } from './storageSegments';
import type { CleanupResult, DataPathInfo, StorageInfo } from './types';
import { useBusy } from '../../common/useBusy';

const caption = { fontSize: 12, color: 'var(--color-text-secondary)', marginBottom: 8, fontWeight: 500 } as const;

function LegendRow({ color, label, value }: { color: string; label: string; value: string }) {
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: 13 }}>
      <span style={{ width: 10, height: 10, borderRadius: 2, background: color, flexShrink: 0 }} />
      <span style={{ color: 'var(--color-text-secondary)', minWidth: 64 }}>{label}</span>
      <span style={{ fontWeight: 500 }}>{value}</span>
    </div>
  );
}

function StoragePanel({ info }: { info: StorageInfo | null }) {
  if (!info) return <Typography.Text type="secondary">加载中...</Typography.Text>;
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 32 }} data-testid="storage-panel">
      <StorageRing info={info} />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8, minWidth: 200 }}>
        {storageSegments(info).map((s) => (
          <LegendRow key={s.label} color={s.color} label={s.label} value={formatSize(s.value)} />
        ))}
        <Divider style={{ margin: '4px 0' }} />
        <LegendRow color="var(--color-border)" label="其他" value={formatSize(otherSize(info))} />
      </div>
    </div>
  );
}

export function StorageTab() {
  const { message } = App.useApp();
  const [pathInfo, setPathInfo] = useState<DataPathInfo | null>(null);
  const [storage, setStorage] = useState<StorageInfo | null>(null);
  const [pathBusy, whilePathBusy] = useBusy();
  const [cleanupBusy, whileCleanupBusy] = useBusy();
  const [days, setDays] = useState(DEFAULT_RETENTION_DAYS);
  const [typingPath, setTypingPath] = useState(false);

  const readPath = useCallback(
    () => invoke<DataPathInfo>('get_data_path').then(setPathInfo, () => undefined),
    [],
  );
  const readStorage = useCallback(
    () => invoke<StorageInfo>('get_storage_info').then(setStorage, () => undefined),
    [],
  );

  useEffect(() => {
    void readPath();
    void readStorage();
  }, [readPath, readStorage]);

  // Answers the failure text, or null once the change is made.
  const runPathChange = async (action: () => Promise<unknown>, done: string, failed: string) => {
    return whilePathBusy(async () => {
      try {
        await action();
        message.success(done);
        await readPath();
        return null;
      } catch (error) {
        return `${failed}: ${error}`;
      }
    });
  };
  const toastFailure = (failure: string | null) => {
    if (failure) message.error(failure);
  };

  const setDataPath = (newPath: string) =>
    runPathChange(() => invoke('set_data_path', { newPath }), '数据路径已更新，重启应用后生效', '设置失败');

  const chooseFolder = async () => {
    if (isDesktopShell()) {
      try {
        const chosen = await pickFolder({ title: '选择数据存储目录', defaultPath: pathInfo?.current_path });
        if (chosen) toastFailure(await setDataPath(chosen));
        return;
      } catch {
        // no native chooser after all: type the folder in instead
      }
    }
    setTypingPath(true);
  };

  const runCleanup = async <T,>(action: () => Promise<T>, done: (result: T) => string) => {
    await whileCleanupBusy(async () => {
      try {
        const result = await action();
        message.success(done(result));
        await readStorage();
      } catch (error) {
        message.error(`清理失败: ${error}`);
      }
    });
  };

  const confirmButtons = { okText: '确认', cancelText: '取消' };

  return (
    <div style={{ maxWidth: 640, display: 'flex', flexDirection: 'column', gap: 20 }}>
      <section>
        <div style={caption}>数据目录</div>
        <div style={{ display: 'flex', alignItems: 'center', gap: 8 }}>
          <div className="settings-path" data-testid="data-path">
            {pathInfo?.current_path ?? '...'}
          </div>
          <Button icon={<FolderOpenOutlined />} loading={pathBusy} onClick={chooseFolder}>
            更改
          </Button>
          {pathInfo?.is_custom && (
            <Popconfirm
              title="恢复默认路径？"
              description="需重启生效"
              {...confirmButtons}
              onConfirm={async () =>
                toastFailure(
                  await runPathChange(() => invoke('reset_data_path'), '已恢复默认数据路径，重启应用后生效', '恢复失败'),
                )
              }
            >
              <Button icon={<RollbackOutlined />} loading={pathBusy}>
                恢复默认
              </Button>
            </Popconfirm>
          )}
        </div>
      </section>

      <section className="settings-panel">
        <StoragePanel info={storage} />
      </section>

      <section>
        <div style={caption}>日志清理</div>
        <Space wrap>
          <span>清理</span>
          <Select
            value={days}
            onChange={setDays}
            options={RETENTION_CHOICES}
            style={{ width: 96 }}
            aria-label="清理范围"
          />
          <span>的日志</span>
          <span style={{ width: 8 }} />
          <Popconfirm
            title={cleanupConfirmTitle(days, '任务日志')}
            description={cleanupConfirmDescription(days, '任务日志')}
            {...confirmButtons}
            onConfirm={() =>
              runCleanup(
                () => invoke<CleanupResult>('cleanup_logs', { days }),
                (r) => `任务日志清理完成，删除 ${r.total_deleted} 条记录`,
              )
            }
          >
            <Button loading={cleanupBusy}>清理任务日志</Button>
          </Popconfirm>
          <Popconfirm
            title={cleanupConfirmTitle(days, '系统日志')}
            description={cleanupConfirmDescription(days, '系统日志')}
            {...confirmButtons}
            onConfirm={() =>
              runCleanup(
                () => invoke<number>('cleanup_system_logs', { days }),
                (freed) => `系统日志清理完成，释放 ${formatSize(freed)}`,
              )
            }
          >
            <Button loading={cleanupBusy}>清理系统日志</Button>
          </Popconfirm>
          <Button type="link" onClick={() => invoke('open_log_dir').catch((error) => message.error(`${error}`))}>
            打开日志目录
          </Button>
        </Space>
      </section>

      <Divider style={{ margin: 0 }} />

      <section>
        <Space>
          <Popconfirm
            title="确认清理全部数据？"
            description={CLEANUP_ALL_DESCRIPTION}
            okText="确认清理"
            okButtonProps={{ danger: true }}
            cancelText="取消"
            onConfirm={() =>
              runCleanup(
                () => invoke<CleanupResult>('cleanup_all_data', { confirm: true }),
                (r) => `全部数据清理完成，删除 ${r.total_deleted} 条记录`,
              )
            }
          >
            <Button danger icon={<DeleteOutlined />} loading={cleanupBusy}>
              清理全部数据
            </Button>
          </Popconfirm>
          <Typography.Text type="secondary">清空所有任务配置、同步规则、执行记录</Typography.Text>
        </Space>
      </section>

      {typingPath && (
        <FolderPathModal
          initialPath={pathInfo?.current_path ?? ''}
          onCancel={() => setTypingPath(false)}
          onChoose={async (path) => {
            const failure = await setDataPath(path);
            if (!failure) setTypingPath(false);
            return failure;
          }}
        />
      )}
    </div>
  );
}
