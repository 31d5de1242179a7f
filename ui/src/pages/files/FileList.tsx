// The listing of the current folder: a breadcrumb and a table of its entries,
// the first hundred and, through 加载更多, the rest.
import { useEffect } from 'react';
import { App, Breadcrumb, Button, Dropdown, Table } from 'antd';
import { FileOutlined, FolderFilled, MoreOutlined } from '@ant-design/icons';
import type { FileItem } from '../../types/drive';
import { pathCrumbs } from '../../drive/drivePath';
import { formatFileSize } from '../../drive/sizeText';
import { usePagedListing } from '../../drive/usePagedListing';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { reportListingFailure } from './listingFailure';
import { EllipsisText } from '../../common/EllipsisText';

export type RowAction = 'rename' | 'copy' | 'move' | 'delete';

export function FileList({ refresh, onRowAction }: { refresh: number; onRowAction: (action: RowAction, entry: FileItem) => void }) {
  const { message } = App.useApp();
  const { currentAccount, currentPath, setCurrentPath, selectedFiles, setSelectedFiles, setLoading } = useFileManagement();
  const bduss = currentAccount?.bduss ?? '';
  const stoken = currentAccount?.stoken ?? '';
  const listing = usePagedListing({
    bduss, stoken, dir: currentAccount ? currentPath : '', refresh,
    onFailure: (failure) => reportListingFailure(failure, message, '加载文件列表失败', '[FileList] 加载文件列表失败:'),
  });
  const uk = currentAccount?.uk;
  useEffect(() => { setSelectedFiles([]); }, [uk, currentPath, refresh, setSelectedFiles]);
  useEffect(() => { setLoading(listing.loading); }, [listing.loading, setLoading]);

  const open = (entry: FileItem) => { if (entry.isdir === 1) setCurrentPath(entry.path); };
  const menu = (entry: FileItem) => ({
    items: [
      { key: 'rename', label: '重命名' },
      { key: 'copy', label: '复制' },
      { key: 'move', label: '移动' },
      { type: 'divider' as const },
      { key: 'delete', label: '删除', danger: true },
    ],
    onClick: ({ key }: { key: string }) => onRowAction(key as RowAction, entry),
  });

  return (
    <div className="file-list">
      <Breadcrumb className="file-list-crumbs" items={pathCrumbs(currentPath).map((c) => ({
        title: <a onClick={() => setCurrentPath(c.path)}>{c.name}</a> }))} />
      <Table<FileItem> size="small" rowKey="fs_id" dataSource={listing.entries} loading={listing.loading}
        pagination={false} scroll={{ y: 'calc(100vh - 280px)' }} rowClassName={() => 'file-row'}
        rowSelection={{
          selectedRowKeys: selectedFiles.map((entry) => entry.fs_id),
          onChange: (_, rows) => setSelectedFiles(rows),
        }}
        onRow={(entry) => ({ onDoubleClick: () => open(entry) })}
        footer={listing.more ? () => (
          <Button type="link" size="small" block loading={listing.loadingMore} onClick={listing.loadMore}>加载更多</Button>
        ) : undefined}
        columns={[
          { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
            <EllipsisText text={entry.server_filename} className={entry.isdir === 1 ? 'file-name file-name-dir' : 'file-name'}
              onClick={() => open(entry)}>
              {entry.isdir === 1 ? <FolderFilled style={{ color: '#1890ff' }} /> : <FileOutlined />}
              {' '}{entry.server_filename}
            </EllipsisText>) },
          { title: '大小', key: 'size', width: 120,
            render: (_, entry) => (entry.isdir === 1 ? '-' : formatFileSize(entry.size)) },
          { title: '修改时间', key: 'mtime', width: 180, render: (_, entry) => entry.server_mtime
            ? new Date(entry.server_mtime * 1000).toLocaleString('zh-CN') : '-' },
          { title: '操作', key: 'actions', width: 80, render: (_, entry) => (
            <Dropdown menu={menu(entry)} placement="bottomRight" trigger={['hover', 'click']}>
              <Button type="text" size="small" className="file-row-more" icon={<MoreOutlined />} aria-label="更多" />
            </Dropdown>) },
        ]} />
    </div>
  );
}
