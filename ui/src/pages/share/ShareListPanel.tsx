// 分享列表: every share record of the account, with copying of links,
// cancelling in bulk and the trend of one share.
import { useCallback, useEffect, useRef, useState } from 'react';
import { App, Button, Input, Table, Tag, Tooltip } from 'antd';
import { CopyOutlined, LineChartOutlined, SearchOutlined } from '@ant-design/icons';
import { copyText } from '../../common/clipboard';
import { useSingleFlight } from '../../common/useSingleFlight';
import { handleSessionExpiredErrno, isSessionExpiredError, showSessionExpiredNotice } from '../../accounts/sessionExpired';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { shareApi, type ShareRecordItem } from './shareApi';
import { cancelInChunks, cancelSummary, loadAllRecords } from './shareRecords';
import {
  creationTime, isInvalidShare, lastSegment, matchesSearch, parentFolder, shareLink, shareStatus, validityLeft, validityText,
} from './shareDisplay';
import { ShareTrendDialog, type TrendPoint } from './ShareTrendDialog';
import type { CustomRange, RangeKey } from './trendRules';
import { useBusy } from '../../common/useBusy';

const BDSTOKEN_PENDING = '正在获取 bdstoken,请稍后再试';
const ACCOUNT_SWITCHED = '账户已切换，请重新操作';

// The period's word, and for a share within its period the days it has left,
// with its expiry time on hover.
function Validity({ record }: { record: ShareRecordItem }) {
  const left = validityLeft(record, Date.now() / 1000);
  if (!left) return <>{validityText(record.expiredType)}</>;
  return (
    <Tooltip title={left.until}>
      <div className="share-validity">
        <div>{validityText(record.expiredType)}</div>
        <div className="share-validity-left">{left.left}</div>
      </div>
    </Tooltip>
  );
}

// `collections`: counts the monitor's collections; each new one reloads the
// records, whose counters the collection has just read.
export function ShareListPanel({ collections = 0 }: { collections?: number } = {}) {
  const { message, modal } = App.useApp();
  const { currentAccount, bdstoken } = useFileManagement();
  const [records, setRecords] = useState<ShareRecordItem[]>([]);
  const [loading, whileLoading, dropLoading] = useBusy();
  const [selectedKeys, setSelectedKeys] = useState<number[]>([]);
  const [cancelling, whileCancelling] = useBusy();
  const [search, setSearch] = useState('');
  const [trend, setTrend] = useState({ open: false, path: '' });
  const [trendLoading, whileTrendLoading, dropTrend] = useBusy();
  const [trendPoints, setTrendPoints] = useState<TrendPoint[]>([]);
  const [trendRangeKey, setTrendRangeKey] = useState<RangeKey>('30d');
  const [trendCustom, setTrendCustom] = useState<CustomRange>(null);
  const accountRef = useRef(currentAccount);
  accountRef.current = currentAccount;
  const tokenRef = useRef(bdstoken);
  tokenRef.current = bdstoken;
  const confirmation = useRef<{ destroy: () => void } | null>(null);
  const once = useSingleFlight();

  const load = useCallback(async () => {
    const account = accountRef.current;
    if (!account) return;
    await whileLoading(async (isCurrent) => {
      const result = await loadAllRecords((page) => shareApi.getShareRecord(account, { num: 100, page }), isCurrent);
      if (!isCurrent()) return;
      if (result.kind === 'done' || result.kind === 'errno') setRecords(result.records);
      if (result.kind === 'done' && result.capped) message.warning('分享记录超过 10000 条，仅显示前 10000 条');
      if (result.kind === 'errno' && !handleSessionExpiredErrno(result.errno)) {
        message.error(`获取分享记录失败: errno=${result.errno}`);
      }
      if (result.kind === 'failed') {
        if (isSessionExpiredError(result.error)) showSessionExpiredNotice();
        else message.error(`获取分享记录失败: ${result.error}`);
      }
    });
  }, [message, whileLoading]);

  // Another account: its records replace the old ones, which go at once, so
  // that no id of the old account is ever sent with the new account's cookies.
  // Its open dialogs go with it.
  const uk = currentAccount?.uk;
  useEffect(() => {
    dropLoading();
    dropTrend();
    confirmation.current?.destroy();
    confirmation.current = null;
    setTrend({ open: false, path: '' });
    setRecords([]);
    setSelectedKeys([]);
    void load();
  }, [uk, load, dropLoading, dropTrend]);

  const seenCollections = useRef(collections);
  useEffect(() => {
    if (seenCollections.current === collections) return;
    seenCollections.current = collections;
    void load();
  }, [collections, load]);

  // Sent once, and only for the account whose records the ids are.
  const cancelIds = (ids: number[], owner: number) => once(async () => {
    const account = accountRef.current;
    if (!account || ids.length === 0) return;
    if (account.uk !== owner) { message.warning(ACCOUNT_SWITCHED); return; }
    const bdstoken = tokenRef.current;
    if (!bdstoken) { message.warning(BDSTOKEN_PENDING); return; }
    await whileCancelling(async () => {
      const outcome = await cancelInChunks(ids,
        (chunk) => shareApi.cancelShareLinks({ ...account, bdstoken }, { shareidList: chunk }),
        (errno) => {
          if (handleSessionExpiredErrno(errno)) return true;
          message.error(`取消分享批次失败: errno=${errno}`);
          return false;
        });
      if (typeof outcome.ended === 'object') {
        const { error } = outcome.ended;
        if (isSessionExpiredError(error)) showSessionExpiredNotice();
        else message.error(`取消分享失败: ${error}`);
        return;
      }
      const summary = cancelSummary(outcome);
      message[summary.level](summary.text);
      setSelectedKeys([]);
      void load();
    });
  });

  const confirmCancel = (ids: number[], title: string, content?: string) => {
    const account = accountRef.current;
    if (!account) return;
    if (!bdstoken) { message.warning(BDSTOKEN_PENDING); return; }
    const shown = modal.confirm({
      title, content, okText: '确认取消', cancelText: '取消', okButtonProps: { danger: true },
      onOk: () => { void cancelIds(ids, account.uk); },
      afterClose: () => { if (confirmation.current === shown) confirmation.current = null; },
    });
    confirmation.current = shown;
  };

  const invalid = records.filter(isInvalidShare);
  const cancelSelected = () => {
    if (selectedKeys.length === 0) { message.warning('请先选择要取消的分享'); return; }
    confirmCancel(selectedKeys, `确认取消 ${selectedKeys.length} 个分享？`, '取消后分享链接将失效，无法恢复');
  };
  const cancelInvalid = () => {
    if (invalid.length === 0) { message.info('没有过期或已失效的分享'); return; }
    confirmCancel(invalid.map((r) => r.shareId), `确认取消 ${invalid.length} 个过期/失效分享？`);
  };

  const copyLink = async (record: ShareRecordItem) => {
    if (await copyText(shareLink(record))) message.success('已复制分享链接');
    else message.error('复制失败');
  };

  const openTrend = async (record: ShareRecordItem) => {
    const account = accountRef.current;
    if (!account) return;
    setTrend({ open: true, path: record.typicalPath });
    setTrendPoints([]);
    setTrendRangeKey('30d');
    setTrendCustom(null);
    await whileTrendLoading(async (isCurrent) => {
      try {
        // From 0: the dialog's ranges, "全部" included, are cut from all of the share's rows.
        const rows = await shareApi.getChartData(account.uk, { startTime: 0, shareId: record.shareId });
        if (!isCurrent()) return;
        setTrendPoints([...rows].sort((a, b) => a[0] - b[0])
          .map(([ts, entry]) => ({ ts, v_cnt: entry.v_cnt, d_cnt: entry.d_cnt, t_cnt: entry.t_cnt })));
      } catch (error) {
        if (!isCurrent()) return;
        if (isSessionExpiredError(error)) showSessionExpiredNotice();
        else message.error(`加载趋势数据失败: ${error}`);
      }
    });
  };

  const shown = records.filter((record) => matchesSearch(record, search));
  return (
    <div className="share-list-panel">
      <div className="share-list-toolbar">
        <span className="share-list-count">
          共 {records.length} 个分享
          {invalid.length > 0 && <span className="share-list-invalid">（{invalid.length} 个已失效）</span>}
        </span>
        <Input allowClear style={{ width: 220 }} prefix={<SearchOutlined style={{ color: '#bbb' }} />}
          placeholder="搜索分享文件路径" value={search} onChange={(e) => setSearch(e.target.value)} />
        <Button loading={loading} onClick={() => void load()}>刷新</Button>
        <Button danger disabled={selectedKeys.length === 0} loading={cancelling} onClick={cancelSelected}>
          取消分享 ({selectedKeys.length})
        </Button>
        {invalid.length > 0 && (
          <Button danger loading={cancelling} onClick={cancelInvalid}>取消过期分享 ({invalid.length})</Button>
        )}
      </div>
      <Table<ShareRecordItem> size="small" rowKey="shareId" dataSource={shown} loading={loading}
        scroll={{ x: 870, y: 'calc(100vh - 240px)' }}
        rowSelection={{ selectedRowKeys: selectedKeys, onChange: (keys) => setSelectedKeys(keys.map(Number)) }}
        locale={{ emptyText: search ? '无匹配的分享记录' : '暂无分享记录', triggerAsc: '升序排列',
          triggerDesc: '降序排列', cancelSort: '取消排序' }}
        pagination={{ defaultPageSize: 50, pageSizeOptions: ['50', '100', '200'], showSizeChanger: true,
          showQuickJumper: true, showTotal: (total) => `共 ${total} 条` }}
        columns={[
          { title: '分享文件', key: 'path', width: 200, ellipsis: { showTitle: false },
            render: (_, r) => (
              <Tooltip title={r.typicalPath}>
                <div className="share-file-cell">
                  <div className="share-file-name">{lastSegment(r.typicalPath)}</div>
                  {r.typicalPath && <div className="share-file-folder">{parentFolder(r.typicalPath)}</div>}
                </div>
              </Tooltip>) },
          { title: '提取码', key: 'passwd', width: 70,
            render: (_, r) => (r.passwd ? <span className="share-code">{r.passwd}</span> : <span className="share-code-none">无</span>) },
          { title: '状态', key: 'status', width: 70,
            render: (_, r) => { const s = shareStatus(r); return <Tag color={s.color}>{s.text}</Tag>; } },
          { title: '有效期', key: 'validity', width: 90, render: (_, r) => <Validity record={r} /> },
          { title: '创建时间', key: 'ctime', width: 140, render: (_, r) => creationTime(r.ctime) },
          { title: '浏览', dataIndex: 'vCnt', width: 60, sorter: (a, b) => a.vCnt - b.vCnt },
          { title: '下载', dataIndex: 'dCnt', width: 60, sorter: (a, b) => a.dCnt - b.dCnt },
          { title: '转存', dataIndex: 'tCnt', width: 60, sorter: (a, b) => a.tCnt - b.tCnt },
          { title: '操作', key: 'actions', width: 100, fixed: 'right', render: (_, r) => (
            <>
              <Tooltip title="复制分享链接">
                <Button type="text" size="small" icon={<CopyOutlined />} aria-label="复制分享链接" onClick={() => void copyLink(r)} />
              </Tooltip>
              <Tooltip title="查看趋势">
                <Button type="text" size="small" icon={<LineChartOutlined />} aria-label="查看趋势" onClick={() => void openTrend(r)} />
              </Tooltip>
            </>) },
        ]} />
      <ShareTrendDialog open={trend.open} path={trend.path} points={trendPoints} loading={trendLoading}
        rangeKey={trendRangeKey} custom={trendCustom}
        onKey={(key) => { setTrendRangeKey(key); setTrendCustom(null); }} onCustom={setTrendCustom}
        onClose={() => setTrend((t) => ({ ...t, open: false }))} />
    </div>
  );
}
