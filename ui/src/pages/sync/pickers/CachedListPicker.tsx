// A dialog that picks one friend or group of an account. The list is kept in
// local storage per account, shown at once, and refreshed behind it when older
// than an hour.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { App, Button, Empty, Input, Modal, Spin } from 'antd';
import { ReloadOutlined } from '@ant-design/icons';
import { dropCache, isFresh, readCache, writeCache } from '../sourceCache';
import { reportLoadFailure } from './loadFailure';
import { useBusy } from '../../../common/useBusy';

export interface CachedListPickerProps<T> {
  visible: boolean;
  accountUk: number;
  title: string;
  cacheKey: (uk: number) => string;
  load: () => Promise<T[]>;
  itemKey: (item: T) => string;
  matches: (item: T, needle: string) => boolean;
  renderCard: (item: T) => ReactNode;
  searchPlaceholder: string;
  emptyText: string;
  fallbackError: string;
  onCancel: () => void;
  onConfirm: (item: T) => void;
}

export function CachedListPicker<T>(props: CachedListPickerProps<T>) {
  const { visible, accountUk, cacheKey } = props;
  const { message } = App.useApp();
  const [items, setItems] = useState<T[]>([]);
  const [loading, whileLoading] = useBusy();
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<T | null>(null);
  const loadRef = useRef(props.load);
  loadRef.current = props.load;
  const fetchList = useCallback((withSpinner: boolean) => whileLoading(async (isCurrent) => {
    try {
      const list = await loadRef.current();
      if (!isCurrent()) return;
      setItems(list);
      writeCache(cacheKey(accountUk), list, accountUk);
    } catch (error) {
      if (isCurrent()) reportLoadFailure(error, props.fallbackError, (text) => message.error(text));
    }
  }, { quiet: !withSpinner }), [accountUk, cacheKey, message, props.fallbackError, whileLoading]);

  useEffect(() => {
    if (!visible) return;
    const cached = readCache<T>(cacheKey(accountUk));
    if (!cached) {
      setItems([]);
      void fetchList(true);
      return;
    }
    setItems(cached.data);
    if (!isFresh(cached, Date.now())) void fetchList(false);
  }, [visible, accountUk, cacheKey, fetchList]);

  const reset = () => { setSelected(null); setSearch(''); };
  const needle = search.trim().toLowerCase();
  const shown = needle ? items.filter((item) => props.matches(item, needle)) : items;
  const selectedKey = selected ? props.itemKey(selected) : null;

  return (
    <Modal open={visible} title={props.title} width={800} destroyOnHidden okText="确定" cancelText="取消"
      okButtonProps={{ disabled: !selected }}
      onOk={() => { if (selected) props.onConfirm(selected); reset(); }}
      onCancel={() => { reset(); props.onCancel(); }}>
      <div className="sync-picker-bar">
        <Input allowClear placeholder={props.searchPlaceholder} value={search} onChange={(e) => setSearch(e.target.value)} />
        <Button icon={<ReloadOutlined />} onClick={() => { dropCache(cacheKey(accountUk)); void fetchList(true); }}>刷新</Button>
      </div>
      <Spin spinning={loading}>
        <div className="sync-picker-list">
          {shown.length === 0 ? <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description={props.emptyText} /> : shown.map((item) => {
            const key = props.itemKey(item);
            return (
              <div key={key} role="option" aria-selected={key === selectedKey}
                className={key === selectedKey ? 'sync-picker-card selected' : 'sync-picker-card'}
                onClick={() => setSelected(item)}>
                {props.renderCard(item)}
              </div>
            );
          })}
        </div>
      </Spin>
    </Modal>
  );
}
