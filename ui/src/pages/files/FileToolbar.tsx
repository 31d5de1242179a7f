import { Button, Space } from 'antd';
import { ArrowUpOutlined, CopyOutlined, DeleteOutlined, DragOutlined, FolderAddOutlined, HomeOutlined,
  ReloadOutlined } from '@ant-design/icons';

const counted = (label: string, count: number) => (count > 0 ? `${label} (${count})` : label);

export function FileToolbar({ atRoot, selected, note, onRoot, onUp, onRefresh, onCreate, onCopy, onMove, onDelete }: {
  atRoot: boolean; selected: number; note: string | null; onRoot: () => void; onUp: () => void; onRefresh: () => void;
  onCreate: () => void; onCopy: () => void; onMove: () => void; onDelete: () => void;
}) {
  return (
    <Space wrap className="file-toolbar">
      <Button size="small" icon={<HomeOutlined />} disabled={atRoot} onClick={onRoot}>返回根目录</Button>
      <Button size="small" icon={<ArrowUpOutlined />} disabled={atRoot} onClick={onUp}>返回上一级</Button>
      <Button size="small" icon={<ReloadOutlined />} onClick={onRefresh}>刷新</Button>
      <Button size="small" type="primary" icon={<FolderAddOutlined />} onClick={onCreate}>新建文件夹</Button>
      <Button size="small" icon={<CopyOutlined />} disabled={selected === 0} onClick={onCopy}>
        {counted('复制', selected)}
      </Button>
      <Button size="small" icon={<DragOutlined />} disabled={selected === 0} onClick={onMove}>
        {counted('移动', selected)}
      </Button>
      <Button size="small" danger icon={<DeleteOutlined />} disabled={selected === 0} onClick={onDelete}>
        {counted('删除', selected)}
      </Button>
      {note && <span className="file-selection-note" data-testid="selection-note">{note}</span>}
    </Space>
  );
}
