// The picker's folder browser: a folder tree, a breadcrumb and the current
// folder's entries, listed through `list_files`. Selections in other folders are kept.
import { useEffect, useState } from 'react';
import { Breadcrumb, Checkbox, Radio, Table } from 'antd';
import { FileOutlined, FolderOutlined } from '@ant-design/icons';
import { formatBytes } from '../../accounts/quota';
import type { FileItem } from '../../types/drive';
import { listFolder } from './driveListing';
import { FolderTree } from './FolderTree';

export type FilterType = 'all' | 'dirs_only' | 'files_only';

export function filterEntries(entries: FileItem[], filterType: FilterType): FileItem[] {
  if (filterType === 'dirs_only') return entries.filter((e) => e.isdir === 1);
  if (filterType === 'files_only') return entries.filter((e) => e.isdir !== 1);
  return entries;
}

export function toggleSelection(selected: FileItem[], entry: FileItem, radio: boolean): FileItem[] {
  const present = selected.some((e) => e.fs_id === entry.fs_id);
  if (radio) return present ? [] : [entry];
  return present ? selected.filter((e) => e.fs_id !== entry.fs_id) : [...selected, entry];
}

function crumbs(path: string): { name: string; path: string }[] {
  const parts = path.split('/').filter(Boolean);
  return [{ name: '全部文件', path: '/' },
    ...parts.map((name, i) => ({ name, path: '/' + parts.slice(0, i + 1).join('/') }))];
}

export function DriveFolderBrowser({ bduss, stoken, currentPath, onPathChange, selectedKeys, selectedFiles, onSelect,
  selectionType = 'checkbox', filterType = 'all' }: {
  bduss: string; stoken: string; currentPath: string; onPathChange: (path: string) => void;
  selectedKeys?: number[]; selectedFiles: FileItem[]; onSelect: (keys: number[], files: FileItem[]) => void;
  selectionType?: 'checkbox' | 'radio'; filterType?: FilterType;
}) {
  const [entries, setEntries] = useState<FileItem[]>([]);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    let left = false;
    setLoading(true);
    listFolder(bduss, stoken, currentPath)
      .then((list) => { if (!left) setEntries(filterEntries(list, filterType)); })
      .catch((error) => console.error('加载文件列表失败:', error))
      .finally(() => { if (!left) setLoading(false); });
    return () => { left = true; };
  }, [bduss, stoken, currentPath, filterType]);

  const toggle = (entry: FileItem) => {
    const picked = { fs_id: entry.fs_id, path: entry.path, server_filename: entry.server_filename,
      isdir: entry.isdir, size: entry.size };
    const next = toggleSelection(selectedFiles, picked, selectionType === 'radio');
    onSelect(next.map((e) => e.fs_id), next);
  };
  const keys = selectedKeys ?? selectedFiles.map((e) => e.fs_id);
  const isSelected = (entry: FileItem) => keys.includes(entry.fs_id);
  const Mark = selectionType === 'radio' ? Radio : Checkbox;

  return (
    <div className="drive-folder-browser">
      <FolderTree bduss={bduss} stoken={stoken} currentPath={currentPath} onPathChange={onPathChange} />
      <Breadcrumb items={crumbs(currentPath).map((c) => ({
        title: <a onClick={() => onPathChange(c.path)}>{c.name}</a> }))} />
      <Table<FileItem> size="small" rowKey="fs_id" loading={loading} dataSource={entries} pagination={false}
        scroll={{ y: 400 }}
        onRow={(entry) => ({ onClick: () => toggle(entry),
          onDoubleClick: () => { if (entry.isdir === 1) onPathChange(entry.path); } })}
        columns={[
          { key: 'mark', width: 40, render: (_, entry) => <Mark checked={isSelected(entry)} /> },
          { title: '文件名', key: 'name', render: (_, entry) => entry.isdir === 1
            ? <a onClick={(e) => { e.stopPropagation(); onPathChange(entry.path); }}>
              <FolderOutlined /> {entry.server_filename}</a>
            : <span><FileOutlined /> {entry.server_filename}</span> },
          { title: '大小', key: 'size', width: 100, render: (_, entry) => (
            <span style={{ whiteSpace: 'nowrap' }}>{entry.isdir === 1 ? '-' : formatBytes(entry.size ?? 0)}</span>) },
          { title: '修改时间', key: 'mtime', width: 160, render: (_, entry) => entry.server_mtime
            ? new Date(entry.server_mtime * 1000).toLocaleString('zh-CN') : '-' },
        ]} />
    </div>
  );
}
