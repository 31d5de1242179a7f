// Chooses folders or entries of one account: a folder tree beside the listing
// of one folder. The embedding dialog owns the current folder and the
// selection; the picker reports every change. Without `onSelect` it only
// browses. Choices made in other folders survive a change of folder.
import { useMemo } from 'react';
import { Breadcrumb, Button, Table, type TableColumnsType } from 'antd';
import { FileOutlined, FolderOutlined } from '@ant-design/icons';
import type { DriveAccount, FileItem } from '../types/drive';
import { FolderTree } from './FolderTree';
import { pathCrumbs } from './drivePath';
import { formatPickerSize } from './sizeText';
import { usePagedListing, type ListingFailure } from './usePagedListing';
import { EllipsisText } from '../common/EllipsisText';
import './DirectoryPicker.css';

export type FilterType = 'all' | 'dirs_only' | 'files_only';
export type SelectionType = 'checkbox' | 'radio';

export function filterEntries(entries: FileItem[], filterType: FilterType): FileItem[] {
  if (filterType === 'dirs_only') return entries.filter((e) => e.isdir === 1);
  if (filterType === 'files_only') return entries.filter((e) => e.isdir === 0);
  return entries;
}

// A click on a row: radio mode picks it or clears it, checkbox mode toggles it.
export function toggleSelection(selected: FileItem[], entry: FileItem, radio: boolean): FileItem[] {
  const present = selected.some((e) => e.fs_id === entry.fs_id);
  if (radio) return present ? [] : [entry];
  return present ? selected.filter((e) => e.fs_id !== entry.fs_id) : [...selected, entry];
}

// The selection column changed: the choices outside this folder stay, then the rows now ticked.
export function mergeFolderSelection(selected: FileItem[], shown: FileItem[], ticked: FileItem[]): FileItem[] {
  const here = new Set(shown.map((e) => e.fs_id));
  return [...selected.filter((e) => !here.has(e.fs_id)), ...ticked];
}

// What a pick keeps of an entry.
const picked = (e: FileItem): FileItem =>
  ({ fs_id: e.fs_id, path: e.path, server_filename: e.server_filename, isdir: e.isdir, size: e.size });

function logFailure(prefix: string) {
  return (failure: ListingFailure) => { if ('error' in failure) console.error(prefix, failure.error); };
}

export function DirectoryPicker({ account, currentPath, onPathChange, selectedKeys = [], onSelect,
  selectedFiles = [], selectionType = 'checkbox', filterType = 'all', enablePathSelection = false }: {
  account: DriveAccount; currentPath: string; onPathChange: (path: string) => void;
  selectedKeys?: number[]; onSelect?: (keys: number[], files: FileItem[]) => void; selectedFiles?: FileItem[];
  selectionType?: SelectionType; filterType?: FilterType; enablePathSelection?: boolean;
}) {
  const listing = usePagedListing({ account, dir: currentPath, onFailure: logFailure('加载文件列表失败:') });
  const rows = useMemo(() => filterEntries(listing.entries, filterType), [listing.entries, filterType]);
  const radio = selectionType === 'radio';
  const choose = (files: FileItem[]) => onSelect?.(files.map((e) => e.fs_id), files);
  // The ticks of this folder's rows, found through a set: a folder and a choice may both be large.
  const tickedHere = useMemo(() => {
    const here = new Set(rows.map((e) => e.fs_id));
    return selectedKeys.filter((key) => here.has(key));
  }, [rows, selectedKeys]);
  const columns = useMemo<TableColumnsType<FileItem>>(() => [
    { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => entry.isdir === 1
      ? <EllipsisText text={entry.server_filename} className="directory-picker-name">
        <FolderOutlined style={{ color: '#1890ff' }} />{' '}
        <a onClick={(e) => { e.stopPropagation(); onPathChange(entry.path); }}>{entry.server_filename}</a>
      </EllipsisText>
      : <EllipsisText text={entry.server_filename} className="directory-picker-name">
        <FileOutlined /> {entry.server_filename}
      </EllipsisText> },
    { title: '大小', key: 'size', width: 120,
      render: (_, entry) => (entry.isdir === 1 ? '-' : formatPickerSize(entry.size)) },
    { title: '修改时间', key: 'mtime', width: 180, render: (_, entry) => entry.server_mtime
      ? new Date(entry.server_mtime * 1000).toLocaleString('zh-CN') : '-' },
  ], [onPathChange]);

  return (
    <div className="directory-picker">
      <div className="directory-picker-tree">
        <FolderTree className="drive-folder-tree" account={account} selectedPath={currentPath}
          onSelectPath={onPathChange}
          onFailure={(failure, key) => logFailure(key === '/' ? '加载目录失败:' : '加载子目录失败:')(failure)} />
      </div>
      <div className="directory-picker-main">
        <Breadcrumb items={pathCrumbs(currentPath).map((c) => ({
          title: <a onClick={() => onPathChange(c.path)}>{c.name}</a> }))} />
        {onSelect && (
          <div className="directory-picker-count">
            已选择 <b>{selectedKeys.length}</b> 项
            {enablePathSelection && selectedKeys.length === 0 &&
              <span className="directory-picker-hint">（可选择下方文件夹，或直接确定选择当前路径）</span>}
          </div>
        )}
        <Table<FileItem> size="small" rowKey="fs_id" loading={listing.loading} dataSource={rows} pagination={false}
          scroll={{ y: 380 }} rowClassName={() => 'directory-picker-row'}
          rowSelection={onSelect && {
            type: selectionType,
            selectedRowKeys: tickedHere,
            onChange: (_, ticked) => choose(radio ? ticked.slice(0, 1).map(picked)
              : mergeFolderSelection(selectedFiles, rows, ticked.map(picked))),
          }}
          onRow={(entry) => ({
            onClick: () => { if (onSelect) choose(toggleSelection(selectedFiles, picked(entry), radio)); },
            onDoubleClick: () => { if (entry.isdir === 1) onPathChange(entry.path); },
          })}
          footer={listing.more ? () => (
            <Button type="link" size="small" block loading={listing.loadingMore} onClick={listing.loadMore}>
              加载更多
            </Button>) : undefined}
          columns={columns} />
      </div>
    </div>
  );
}
