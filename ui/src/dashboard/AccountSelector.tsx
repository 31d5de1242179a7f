// The title bar's account switch: the active accounts with their status and
// quota, and the current account every page works on.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Avatar, Button, Popover, Spin, Tooltip } from 'antd';
import { PlusOutlined, SwapOutlined, UserOutlined } from '@ant-design/icons';
import { dispatchWindowEvent, onWindowEvent, WindowEvent } from '../bridge';
import { ACCOUNT_QUERY_LIMIT, fetchAccountInfo, mapWithLimit } from '../accounts/accountInfoQueue';
import { formatBytes, usagePercent } from '../accounts/quota';
import { accountStatus, chooseCurrent, currentChanged, LOW_SPACE_PERCENT, mergeInfos, rememberAccount, rememberedAccount } from '../accounts/selection';
import { getActiveBaiduAccounts } from '../db/database';
import { activeAccounts, useAccountsAtStart } from '../accounts/accountsAtStart';
import type { Answering } from '../common/answering';
import { useFileManagement } from '../providers/FileManagementProvider';
import type { BaiduAccount, BaiduAccountInfo } from '../types/drive';
import { useBusy } from '../common/useBusy';

export const ADD_ACCOUNT_DELAY_MS = 100;
export const INFO_REFRESH_MS = 300_000;

export function startAddAccountFlow(): void {
  dispatchWindowEvent(WindowEvent.navigateToAccountManagement);
  setTimeout(() => dispatchWindowEvent(WindowEvent.openAddAccountModal), ADD_ACCOUNT_DELAY_MS);
}

const LOW_SPACE_SUFFIX = ' (空间不足)';

function Usage({ info }: { info: BaiduAccountInfo }) {
  const low = usagePercent(info) >= LOW_SPACE_PERCENT;
  return (
    <span style={{ color: low ? '#ef4444' : undefined }}>
      {formatBytes(info.used)} / {formatBytes(info.total)}
      {low && LOW_SPACE_SUFFIX}
    </span>
  );
}

function UsagePercent({ info }: { info: BaiduAccountInfo }) {
  const percent = usagePercent(info);
  const low = percent >= LOW_SPACE_PERCENT;
  return (
    <Tooltip title={`${formatBytes(info.used)} / ${formatBytes(info.total)}`}>
      <span data-testid="account-usage" style={{ fontSize: 11, color: low ? '#ef4444' : undefined, whiteSpace: 'nowrap' }}>
        {percent}%{low && LOW_SPACE_SUFFIX}
      </span>
    </Tooltip>
  );
}

function AccountRow({ account, info, selected, onPick }: {
  account: BaiduAccount; info: BaiduAccountInfo | undefined; selected: boolean; onPick: () => void;
}) {
  const status = accountStatus(info);
  return (
    <div
      role="option"
      aria-selected={selected}
      className="account-selector__row"
      onClick={onPick}
      style={{ display: 'flex', gap: 8, alignItems: 'center', padding: '6px 8px', borderRadius: 6, cursor: 'pointer',
        background: selected ? 'var(--color-border)' : undefined }}
    >
      <Avatar size={24} src={account.photo || undefined} icon={account.photo ? undefined : <UserOutlined />} />
      <div style={{ minWidth: 0 }}>
        <div style={{ fontSize: 13, fontWeight: 500 }}>{account.username}</div>
        <div style={{ fontSize: 11 }}>
          <span style={{ color: status.color }}>{status.text}</span>
          {info?.is_valid && <> · <Usage info={info} /></>}
        </div>
      </div>
    </div>
  );
}

export function AccountSelector({ disabled }: { disabled: boolean }) {
  const { currentAccount, setCurrentAccount } = useFileManagement();
  const [accounts, setAccounts] = useState<BaiduAccount[]>([]);
  const [infos, setInfos] = useState<Map<number, BaiduAccountInfo>>(new Map());
  // The first read starts with the first render: its spinner shows from the first frame.
  const [loading, whileLoading] = useBusy(true);
  const [open, setOpen] = useState(false);
  const mounted = useRef(true);
  const currentRef = useRef(currentAccount);
  currentRef.current = currentAccount;
  const listRef = useRef<BaiduAccount[]>([]);
  const readAtStart = useAccountsAtStart('account-switch');

  const refreshInfos = useCallback(async (list: BaiduAccount[]) => {
    const results = await mapWithLimit(list, ACCOUNT_QUERY_LIMIT, (account) => fetchAccountInfo(account));
    if (!mounted.current) return;
    setInfos((map) => mergeInfos(map, results, list.map((account) => account.uk)));
  }, []);

  // `read`: the read of start, for the first load; one that has answered is taken in the same turn.
  const load = useCallback((read: Answering<BaiduAccount[]> | null = null) => whileLoading(async () => {
    try {
      const all = read ? (read.answer() ?? (await read.promise)) : null;
      const list = all ? activeAccounts(all) : await getActiveBaiduAccounts();
      if (!mounted.current) return;
      listRef.current = list;
      setAccounts(list);
      const next = chooseCurrent(currentRef.current, list, rememberedAccount());
      if (currentChanged(currentRef.current, next)) setCurrentAccount(next);
      if (list.length > 0) void refreshInfos(list);
    } catch (error) {
      console.error('[AccountSelector] 加载失败:', error);
    }
  }), [refreshInfos, setCurrentAccount, whileLoading]);

  useEffect(() => {
    mounted.current = true;
    void load(readAtStart);
    const stop = onWindowEvent(WindowEvent.baiduAccountsUpdated, () => void load());
    const timer = setInterval(() => {
      if (listRef.current.length > 0) void refreshInfos(listRef.current);
    }, INFO_REFRESH_MS);
    return () => {
      mounted.current = false;
      stop();
      clearInterval(timer);
    };
  }, [load, refreshInfos, readAtStart]);

  // A newly chosen account without information is asked for alone.
  useEffect(() => {
    if (!currentAccount || infos.has(currentAccount.uk)) return;
    const account = currentAccount;
    void fetchAccountInfo(account).then((info) => {
      if (mounted.current) setInfos((map) => (map.has(account.uk) ? map : new Map(map).set(account.uk, info)));
    });
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [currentAccount]);

  if (disabled) {
    return <span style={{ fontSize: 12, padding: '0 8px', color: 'var(--color-text-muted)' }}>后续支持</span>;
  }
  // Every read of the list shows the spinner, the first as much as each refresh.
  if (loading) return <span data-testid="account-selector-loading"><Spin size="small" /></span>;
  if (accounts.length === 0 || !currentAccount) {
    return (
      <Button size="small" type="dashed" icon={<PlusOutlined />} style={{ fontSize: 12, height: 26 }} onClick={startAddAccountFlow}>
        添加百度网盘账户
      </Button>
    );
  }

  const info = infos.get(currentAccount.uk);
  const status = accountStatus(info);
  const panel = (
    <div role="listbox" style={{ minWidth: 220 }}>
      {accounts.map((account) => (
        <AccountRow
          key={account.uk}
          account={account}
          info={infos.get(account.uk)}
          selected={account.uk === currentAccount.uk}
          onPick={() => {
            rememberAccount(account.uk);
            setCurrentAccount(account);
            setOpen(false);
          }}
        />
      ))}
      <div style={{ textAlign: 'center', borderTop: '1px solid var(--color-border)', marginTop: 4, paddingTop: 6 }}>
        <Button type="link" size="small" onClick={() => { setOpen(false); startAddAccountFlow(); }}>
          登录新账户
        </Button>
      </div>
    </div>
  );

  return (
    <Popover content={panel} trigger="click" placement="bottom" arrow={false} open={open} onOpenChange={setOpen}>
      <div className="account-selector__trigger no-drag" data-testid="account-selector"
        style={{ display: 'flex', alignItems: 'center', gap: 6, padding: '2px 8px', borderRadius: 6, cursor: 'pointer', border: '1px solid transparent' }}>
        <Avatar size={20} src={currentAccount.photo || undefined} icon={currentAccount.photo ? undefined : <UserOutlined />} />
        <span style={{ fontSize: 13, fontWeight: 600, maxWidth: 80, overflow: 'hidden', textOverflow: 'ellipsis', whiteSpace: 'nowrap' }}>
          {currentAccount.username}
        </span>
        <span style={{ fontSize: 11, fontWeight: 500, color: status.color }}>{status.text}</span>
        {info?.is_valid && <UsagePercent info={info} />}
        <SwapOutlined style={{ fontSize: 11 }} />
      </div>
    </Popover>
  );
}
