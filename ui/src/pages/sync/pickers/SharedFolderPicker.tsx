// Picks folders out of what was shared in messages, a friend's or a group's:
// a pane beside, a breadcrumb, the folders of the place shown with check
// boxes, and the selection kept while moving between folders. The source says
// how the root is listed and how a folder's children are; the dialog built on
// it draws the pane and the breadcrumb and names the root.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { Breadcrumb, Checkbox, Modal, Spin, Table, type BreadcrumbProps, type TableColumnsType } from 'antd';
import { FolderOutlined } from '@ant-design/icons';
import { EllipsisText } from '../../../common/EllipsisText';
import { useBusy, type IsCurrent } from '../../../common/useBusy';
import { SelectionLine } from './selectionLine';

export interface SharedFolder { path: string; server_filename: string }

export interface SharedFolderSource<E extends SharedFolder, P> {
  key: (entry: E) => string;
  // Where the dialog stands when it opens, and after a listing of the root.
  root: P;
  // The place one step below `place`, into `entry`.
  into: (place: P, entry: E) => P;
  listRoot: (isCurrent: IsCurrent) => Promise<E[]>;
  listChildren: (parent: E, isCurrent: IsCurrent) => Promise<E[]>;
  // A listing that failed; `parent` is absent for the root.
  failed: (failure: unknown, parent?: E) => void;
  // A folder asked for by a key that no listing has shown yet.
  unknown: (key: string) => void;
}

// What the pane and the breadcrumb see of the picker, and how they move it.
export interface SharedFolderBrowser<E extends SharedFolder, P> {
  place: P;
  seen: ReadonlyMap<string, E>;
  // Lists the folder of `key` (the root without one) and stands at `place` once it answers.
  open: (place: P, key?: string) => void;
  // Shows entries already seen, asking nothing, and drops the listing on its way.
  show: (place: P, entries: E[]) => void;
  remember: (entries: E[]) => void;
}

export interface SharedFolderPickerProps<E extends SharedFolder, P> {
  visible: boolean;
  title: string;
  width: number;
  source: SharedFolderSource<E, P>;
  pane: (browser: SharedFolderBrowser<E, P>) => ReactNode;
  crumbs: (browser: SharedFolderBrowser<E, P>) => BreadcrumbProps['items'];
  // Columns after the name.
  columns?: TableColumnsType<E>;
  emptyText?: string;
  // Whether "确定" needs a ticked folder; without, the hint says the current path is taken.
  needsSelection?: boolean;
  // A folder's ticks listed together in its own order, after the folders ticked before it;
  // otherwise in the order they were ticked.
  ticksByFolder?: boolean;
  onCancel: () => void;
  onConfirm: (entries: E[]) => void;
}

interface Tick<E> { entry: E; folder: string | undefined }

export function SharedFolderPicker<E extends SharedFolder, P>(props: SharedFolderPickerProps<E, P>) {
  const { visible, source } = props;
  const [place, setPlace] = useState(source.root);
  // The key of the folder whose rows are shown: none at the root, nor for rows shown without a listing.
  const [folder, setFolder] = useState<string | undefined>(undefined);
  const [rows, setRows] = useState<E[]>([]);
  const [selected, setSelected] = useState<Map<string, Tick<E>>>(new Map());
  const [loading, whileLoading, dropListing] = useBusy();
  const seen = useRef(new Map<string, E>());
  const latest = useRef(source);
  latest.current = source;

  const remember = useCallback((entries: E[]) => {
    for (const entry of entries) seen.current.set(latest.current.key(entry), entry);
  }, []);

  const open = useCallback((at: P, key?: string) => {
    const { listRoot, listChildren, failed, unknown } = latest.current;
    const parent = key === undefined ? undefined : seen.current.get(key);
    if (key !== undefined && !parent) {
      unknown(key);
      return;
    }
    void whileLoading(async (isCurrent) => {
      try {
        const entries = parent ? await listChildren(parent, isCurrent) : await listRoot(isCurrent);
        if (!isCurrent()) return;
        remember(entries);
        setRows(entries);
        setPlace(at);
        setFolder(key);
      } catch (failure) {
        if (isCurrent()) failed(failure, parent);
      }
    });
  }, [whileLoading, remember]);

  const show = useCallback((at: P, entries: E[]) => {
    dropListing();
    setRows(entries);
    setPlace(at);
    setFolder(undefined);
  }, [dropListing]);

  // Opened, or opened onto another source (account, friend, group): everything starts afresh.
  const { listRoot, listChildren } = source;
  useEffect(() => {
    if (!visible) return;
    seen.current = new Map();
    setSelected(new Map());
    setRows([]);
    open(latest.current.root);
  }, [visible, open, listRoot, listChildren]);

  const keyOf = source.key;
  const toggle = (entry: E) => setSelected((current) => {
    const key = keyOf(entry);
    const toggled = new Map(current);
    if (toggled.has(key)) toggled.delete(key);
    else toggled.set(key, { entry, folder });
    if (!props.ticksByFolder) return toggled;
    // The folder's ticks are replaced by the rows ticked now, in the folder's order.
    const next = new Map([...toggled].filter(([, tick]) => tick.folder !== folder));
    for (const row of rows) if (toggled.has(keyOf(row))) next.set(keyOf(row), { entry: row, folder });
    return next;
  });

  const browser: SharedFolderBrowser<E, P> = { place, seen: seen.current, open, show, remember };
  const openEntry = (entry: E) => open(source.into(place, entry), keyOf(entry));
  return (
    <Modal open={visible} title={props.title} width={props.width} destroyOnHidden okText="确定" cancelText="取消"
      onCancel={props.onCancel} okButtonProps={props.needsSelection ? { disabled: selected.size === 0 } : undefined}
      onOk={() => props.onConfirm([...selected.values()].map((tick) => tick.entry))}>
      <div className="sync-dialog-body sync-browser">
        {props.pane(browser)}
        <div className="sync-browser-main">
          <Breadcrumb items={props.crumbs(browser)} />
          <SelectionLine count={selected.size} hint={!props.needsSelection} />
          <Spin spinning={loading}>
            <Table<E> size="small" rowKey={keyOf} dataSource={rows} pagination={false}
              scroll={{ y: 360 }} locale={props.emptyText ? { emptyText: props.emptyText } : undefined}
              onRow={(entry) => ({ onClick: () => toggle(entry), onDoubleClick: () => openEntry(entry) })}
              columns={[
                { key: 'mark', width: 40, render: (_, entry) => <Checkbox checked={selected.has(keyOf(entry))} /> },
                { title: '文件名', key: 'name', ellipsis: true, render: (_, entry) => (
                  <EllipsisText text={entry.server_filename}>
                    <a onClick={(e) => { e.stopPropagation(); openEntry(entry); }}>
                      <FolderOutlined /> {entry.server_filename}
                    </a>
                  </EllipsisText>
                ) },
                ...(props.columns ?? []),
              ]} />
          </Spin>
        </div>
      </div>
    </Modal>
  );
}
