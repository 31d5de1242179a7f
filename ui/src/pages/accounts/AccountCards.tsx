// The grid of stored accounts, each with its validity, quota and actions.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Avatar, Button, Card, Col, Empty, Progress, Row, Skeleton, Tag, Tooltip, Typography } from 'antd';
import {
  CheckCircleOutlined,
  DeleteOutlined,
  GlobalOutlined,
  LogoutOutlined,
  ReloadOutlined,
  SyncOutlined,
  UserOutlined,
  WarningOutlined,
} from '@ant-design/icons';
import { dispatchWindowEvent, WindowEvent } from '../../bridge';
import { baiduAccountApi } from '../../accounts/baiduAccountApi';
import { canOpenDriveWindows, NO_BROWSER_WINDOW } from '../../accounts/driveWindows';
import { ACCOUNT_QUERY_LIMIT, fetchAccountInfo, mapWithLimit } from '../../accounts/accountInfoQueue';
import { formatBytes, usagePercent } from '../../accounts/quota';
import { activateBaiduAccount, deactivateBaiduAccount, deleteBaiduAccount } from '../../db/database';
import type { BaiduAccount, BaiduAccountInfo } from '../../types/drive';

import { LOW_SPACE_PERCENT } from '../../accounts/selection';
import { useCurrentAccountUk } from '../../providers/FileManagementProvider';

interface CardProps {
  account: BaiduAccount;
  info: BaiduAccountInfo | undefined;
  loading: boolean;
  onRefreshInfo: () => void;
  onRefresh: () => void;
  onRelogin: () => void;
}

function MembershipTags({ account, info }: { account: BaiduAccount; info: BaiduAccountInfo }) {
  const active = account.is_active !== 0;
  return (
    <div style={{ marginTop: 4 }}>
      {info.is_svip > 0 && <Tag color="gold">SVIP</Tag>}
      {info.is_vip > 0 && info.is_svip === 0 && <Tag color="blue">VIP</Tag>}
      {!active && <Tag>已停用</Tag>}
      {active && (
        <Tag color={info.is_valid ? 'success' : 'error'} style={{ borderRadius: 6 }}>
          {info.is_valid ? '已登录' : '已失效'}
        </Tag>
      )}
    </div>
  );
}

function Quota({ info }: { info: BaiduAccountInfo }) {
  const percent = usagePercent(info);
  return (
    <div style={{ marginTop: 12 }}>
      <span style={{ fontSize: 12, color: '#666' }}>
        {formatBytes(info.used)} / {formatBytes(info.total)}
      </span>
      {percent > LOW_SPACE_PERCENT && (
        <WarningOutlined data-testid="low-space" style={{ color: 'var(--color-warning)', fontSize: 14, marginLeft: 6 }} />
      )}
      <Progress percent={percent} size="small" status="normal" />
    </div>
  );
}

function AccountCard({ account, info, loading, onRefreshInfo, onRefresh, onRelogin }: CardProps) {
  const { message, modal } = App.useApp();
  const active = account.is_active !== 0;
  const invalid = info !== undefined && !info.is_valid;

  const logOut = () =>
    modal.confirm({
      title: '确认退出登录',
      content: `确定要退出账户 "${account.username}" 吗？账户数据将保留，可随时重新激活。`,
      okText: '确定',
      cancelText: '取消',
      onOk: async () => {
        try {
          await deactivateBaiduAccount(account.uk);
          message.success('已退出登录');
          dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
          onRefresh();
        } catch (error) {
          console.error(error);
          message.error('退出登录失败');
        }
      },
    });

  const reactivate = async () => {
    try {
      await activateBaiduAccount(account.uk);
      message.success(`账户 "${account.username}" 已重新激活`);
      dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
      onRefresh();
    } catch (error) {
      console.error(error);
      message.error('激活失败');
    }
  };

  const remove = () =>
    modal.confirm({
      title: '确认彻底删除',
      content: `确定要彻底删除账户 "${account.username}" 吗？此操作不可恢复。`,
      okText: '确认删除',
      okButtonProps: { danger: true },
      cancelText: '取消',
      onOk: async () => {
        try {
          await deleteBaiduAccount(account.uk);
          message.success('已彻底删除');
          dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
          onRefresh();
        } catch (error) {
          console.error(error);
          message.error('删除失败');
        }
      },
    });

  const actions = active ? (
    <>
      {/* A disabled button takes no pointer events: the tooltip hangs on a wrapper. */}
      <Tooltip title={canOpenDriveWindows() ? undefined : NO_BROWSER_WINDOW}>
        <span style={{ display: 'inline-block' }}>
          <Button size="small" type="text" icon={<GlobalOutlined />} disabled={invalid || !canOpenDriveWindows()}
            style={canOpenDriveWindows() ? undefined : { pointerEvents: 'none' }}
            onClick={() => baiduAccountApi.openBrowserWindow(account).catch((error) => {
              console.error('打开浏览器窗口失败:', error);
              message.error(`浏览器多开失败: ${error}`);
            })}>
            浏览器多开
          </Button>
        </span>
      </Tooltip>
      {invalid && (
        <Button size="small" type="text" icon={<ReloadOutlined />} onClick={onRelogin}>
          重新登录
        </Button>
      )}
      <Tooltip title="刷新账户信息">
        <Button size="small" type="text" icon={<SyncOutlined />} onClick={onRefreshInfo} aria-label="刷新账户信息" />
      </Tooltip>
      <Button size="small" type="text" danger icon={<LogoutOutlined />} onClick={logOut}>
        退出登录
      </Button>
    </>
  ) : (
    <>
      <Button size="small" type="text" icon={<CheckCircleOutlined style={{ color: 'var(--color-success)' }} />} onClick={reactivate}>
        重新激活
      </Button>
      <Button size="small" type="text" danger icon={<DeleteOutlined />} onClick={remove}>
        彻底删除
      </Button>
    </>
  );

  const current = useCurrentAccountUk() === account.uk;
  // What is stored (picture, name, actions) shows at once; only what the drive
  // tells (membership, validity, quota) waits, under the loading look.
  return (
    <Card data-account-uk={account.uk} style={{ opacity: active ? 1 : 0.6 }}>
      <div style={{ display: 'flex', gap: 12, alignItems: 'center' }}>
        <Avatar size={64} style={{ flexShrink: 0 }} src={account.photo || undefined}
          icon={account.photo ? undefined : <UserOutlined />} />
        <div style={{ minWidth: 0, flex: 1 }}>
          <Typography.Text strong ellipsis={{ tooltip: account.username }} style={{ fontSize: 16, display: 'block' }}
            data-testid="account-name">
            {account.username}
          </Typography.Text>
          {current && <Tag color="blue" data-testid="account-current">当前账户</Tag>}
          {loading && (
            <div style={{ marginTop: 8 }}>
              <Skeleton active title={false} paragraph={{ rows: 1, width: '60%' }} />
            </div>
          )}
          {!loading && info && <MembershipTags account={account} info={info} />}
        </div>
      </div>
      {!loading && info?.is_valid && <Quota info={info} />}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 4, marginTop: 12, paddingTop: 8, borderTop: '1px solid var(--color-border)' }}>
        {actions}
      </div>
    </Card>
  );
}

export function AccountCards({ accounts, onRefresh, onRelogin }: { accounts: BaiduAccount[]; onRefresh: () => void; onRelogin: () => void }) {
  const [infos, setInfos] = useState<Map<number, BaiduAccountInfo>>(new Map());
  const [fetching, setFetching] = useState<Set<number>>(new Set());
  const mounted = useRef(true);
  useEffect(() => () => { mounted.current = false; }, []);

  const refreshOne = useCallback(async (account: BaiduAccount) => {
    setFetching((set) => new Set(set).add(account.uk));
    const info = await fetchAccountInfo(account);
    if (!mounted.current) return;
    setInfos((map) => new Map(map).set(account.uk, info));
    setFetching((set) => {
      const next = new Set(set);
      next.delete(account.uk);
      return next;
    });
  }, []);

  useEffect(() => {
    void mapWithLimit(accounts, ACCOUNT_QUERY_LIMIT, refreshOne);
  }, [accounts, refreshOne]);

  if (accounts.length === 0) {
    return (
      <Empty
        image={Empty.PRESENTED_IMAGE_SIMPLE}
        description={<span>暂无百度网盘账户，请点击"添加账户"进行登录</span>}
      />
    );
  }
  return (
    // A gutter's row reaches half a gutter past its box on each side: the box
    // makes room for it, so that it never scrolls sideways.
    <div className="account-cards" style={{ overflowY: 'auto', padding: 8, margin: '0 -8px' }}>
      <Row gutter={[16, 16]}>
        {accounts.map((account) => (
          <Col key={account.uk} xs={24} sm={24} md={12} lg={8} xl={6}>
            <AccountCard
              account={account}
              info={infos.get(account.uk)}
              loading={fetching.has(account.uk)}
              onRefreshInfo={() => void refreshOne(account)}
              onRefresh={onRefresh}
              onRelogin={onRelogin}
            />
          </Col>
        ))}
      </Row>
    </div>
  );
}
