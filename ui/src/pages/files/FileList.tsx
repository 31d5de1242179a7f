// The listing of the current folder: a breadcrumb and a table of its entries,
// the first hundred and, through 加载更多, the rest. A folder may hold tens of
// thousands of entries: the table draws only the rows in view, its columns are
// made once, and a row's menu is made only when it opens.
import { memo, useCallback, useEffect, useMemo, useRef } from 'react';
import { App, Breadcrumb, Button, Dropdown, Table, type MenuProps, type TableColumnsType } from 'antd';
import { FileOutlined, FolderFilled, MoreOutlined } from '@ant-design/icons';
import type { FileItem } from '../../types/drive';
import { NO_ACCOUNT } from '../../drive/accountArgs';
import { pathCrumbs } from '../../drive/drivePath';
import { formatFileSize } from '../../drive/sizeText';
import { usePagedListing } from '../../drive/usePagedListing';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { reportListingFailure } from './listingFailure';
import { EllipsisText } from '../../common/EllipsisText';
import { useBoxHeight } from '../../common/useBoxHeight';
import type { ListedCount } from './selectionNote';

export type RowAction = 'rename' | 'copy' | 'move' | 'delete';

const MENU_ITEMS: MenuProps['items'] = [
  { key: 'rename', label: '重命名' },
  { key: 'copy', label: '复制' },
  { key: 'move', label: '移动' },
  { type: 'divider' },
  { key: 'delete', label: '删除', danger: true },
];

// The table's header and its 加载更多 footer, taken from the box's height.
const TABLE_CHROME_PX = 90;
const ROW_HEIGHT_PX = 39;

const modifiedText = (entry: FileItem) =>
  (entry.server_mtime ? new Date(entry.server_mtime * 1000).toLocaleString('zh-CN') : '-');

const rowClassName = () => 'file-row';

export function FileList({ refresh, onRowAction, onListed }: {
  refresh: number; onRowAction: (action: RowAction, entry: FileItem) => void;
  // Told how much of the folder is shown, whenever that changes.
  onListed: (listed: ListedCount) => void;
}) {
  const { message } = App.useApp();
  const { currentAccount, currentPath, setCurrentPath, selectedFiles, setSelectedFiles, setLoading } = useFileManagement();
  const listing = usePagedListing({
    account: currentAccount ?? NO_ACCOUNT, dir: currentAccount ? currentPath : '', refresh,
    onFailure: (failure) => reportListingFailure(failure, message, '加载文件列表失败', '[FileList] 加载文件列表失败:'),
  });
  const uk = currentAccount?.uk;
  useEffect(() => { setSelectedFiles([]); }, [uk, currentPath, refresh, setSelectedFiles]);
  useEffect(() => { setLoading(listing.loading); }, [listing.loading, setLoading]);
  const loaded = listing.entries.length;
  const { more } = listing;
  useEffect(() => { onListed({ loaded, more }); }, [loaded, more, onListed]);
  const { box, height } = useBoxHeight<HTMLDivElement>(400);

  // The page makes a new handler on every render; the columns read the latest
  // one through a ref so that they, and every drawn cell, stay as they are.
  const rowAction = useRef(onRowAction);
  rowAction.current = onRowAction;
  const action = useCallback((key: RowAction, entry: FileItem) => rowAction.current(key, entry), []);
  const open = useCallback((entry: FileItem) => { if (entry.isdir === 1) setCurrentPath(entry.path); }, [setCurrentPath]);

  const columns = useMemo<TableColumnsType<FileItem>>(() => [
    { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
      <EllipsisText text={entry.server_filename} className={entry.isdir === 1 ? 'file-name file-name-dir' : 'file-name'}
        onClick={() => open(entry)}>
        {entry.isdir === 1 ? <FolderFilled style={{ color: '#1890ff' }} /> : <FileOutlined />}
        {' '}{entry.server_filename}
      </EllipsisText>) },
    { title: '大小', key: 'size', width: 120, render: (_, entry) => (entry.isdir === 1 ? '-' : formatFileSize(entry.size)) },
    { title: '修改时间', key: 'mtime', width: 180, render: (_, entry) => modifiedText(entry) },
    { title: '操作', key: 'actions', width: 80, render: (_, entry) => <RowMenu entry={entry} onAction={action} /> },
  ], [open, action]);

  const selectedRowKeys = useMemo(() => selectedFiles.map((entry) => entry.fs_id), [selectedFiles]);
  const rowSelection = useMemo(() => ({
    selectedRowKeys,
    onChange: (_: React.Key[], rows: FileItem[]) => setSelectedFiles(rows),
  }), [selectedRowKeys, setSelectedFiles]);
  const onRow = useCallback((entry: FileItem) => ({ onDoubleClick: () => open(entry) }), [open]);
  const { loadingMore, loadMore } = listing;
  const footer = useMemo(() => (more ? () => (
    <Button type="link" size="small" block loading={loadingMore} onClick={loadMore}>加载更多</Button>
  ) : undefined), [more, loadingMore, loadMore]);

  return (
    <div className="file-list">
      <Breadcrumb className="file-list-crumbs" items={pathCrumbs(currentPath).map((c) => ({
        title: <a onClick={() => setCurrentPath(c.path)}>{c.name}</a> }))} />
      <div className="file-list-table" ref={box}>
        {/* An empty folder is drawn as a plain table: the virtual one has no place for its "no data" picture. */}
        <Table<FileItem> size="small" rowKey="fs_id" dataSource={listing.entries} loading={listing.loading}
          virtual={listing.entries.length > 0} pagination={false} scroll={{ y: Math.max(ROW_HEIGHT_PX * 3, height - TABLE_CHROME_PX) }}
          rowClassName={rowClassName} rowSelection={rowSelection} onRow={onRow} footer={footer} columns={columns} />
      </div>
    </div>
  );
}

// The row's 更多 button. Its menu is made only when it first opens; the button
// keeps one place in the tree, so a pointer resting on it never sees it replaced.
const RowMenu = memo(function RowMenu({ entry, onAction }: {
  entry: FileItem; onAction: (key: RowAction, entry: FileItem) => void;
}) {
  const menu = useMemo<MenuProps>(() => ({
    items: MENU_ITEMS, onClick: ({ key }) => onAction(key as RowAction, entry),
  }), [entry, onAction]);
  return (
    <Dropdown menu={menu} placement="bottomRight" trigger={['hover', 'click']}>
      <Button type="text" size="small" className="file-row-more" icon={<MoreOutlined />} aria-label="更多" />
    </Dropdown>
  );
});
