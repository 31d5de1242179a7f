// The title bar's version label (or the update badge), the bell with the
// unread count, the panel of announcements, an announcement's detail and the
// progress of an in-app update.
import { Suspense, useEffect, useRef, useState } from 'react';
import { App, Tag, Tooltip } from 'antd';
import { Bell, Download, RefreshCw } from 'lucide-react';
import { getVersion } from '../bridge';
import { useAnnouncements } from '../announcements/AnnouncementProvider';
import { badgeText, pickUpdateAnnouncement } from '../announcements/popupQueue';
import { newestFirst, typeStyle, type AnnouncementItem } from '../announcements/types';
import { lazyNamed } from '../common/lazyNamed';
import '../announcements/announcements.css';

// Opened on demand: loaded with the first announcement or update shown.
const AnnouncementDetailDialog = lazyNamed(() => import('../announcements/AnnouncementDetailDialog'), 'AnnouncementDetailDialog');
const UpdateProgressDialog = lazyNamed(() => import('../announcements/UpdateProgressDialog'), 'UpdateProgressDialog');

function localDate(text: string): string {
  const time = Date.parse(text);
  return Number.isNaN(time) ? text : new Date(time).toLocaleDateString();
}

// The label stays when the version cannot be read.
const UNKNOWN_VERSION = '版本未知';
const versionText = (version: string | null) => (version === UNKNOWN_VERSION ? version : `v${version ?? ''}`);

export function NotificationCenter() {
  const { message } = App.useApp();
  const {
    announcements, updateAnnouncement, unreadCount, loading, checkForUpdates, markAsRead, markAllAsRead, isRead,
    performUpdate, updateProgress, updateError, clearUpdateError,
  } = useAnnouncements();
  const [version, setVersion] = useState<string | null>(null);
  const [panelOpen, setPanelOpen] = useState(false);
  const [detail, setDetail] = useState<AnnouncementItem | null>(null);
  const group = useRef<HTMLDivElement>(null);

  useEffect(() => {
    getVersion().then(
      (v) => setVersion(typeof v === 'string' && v ? v : UNKNOWN_VERSION),
      () => setVersion(UNKNOWN_VERSION),
    );
  }, []);

  // Says only what a check that ran now found out.
  const checkNow = async () => {
    const outcome = await checkForUpdates();
    if (!outcome.ok) {
      message.error(`检查更新失败: ${outcome.reason}`);
      return;
    }
    const update = pickUpdateAnnouncement(outcome.items);
    if (update) setDetail(update);
    else message.success(version === UNKNOWN_VERSION ? '已是最新版本' : `已是最新版本 v${version}`);
  };

  // A press anywhere outside the centre closes the panel.
  useEffect(() => {
    if (!panelOpen) return;
    const onPress = (event: MouseEvent) => {
      if (group.current && !group.current.contains(event.target as Node)) setPanelOpen(false);
    };
    document.addEventListener('mousedown', onPress);
    return () => document.removeEventListener('mousedown', onPress);
  }, [panelOpen]);

  const openRow = (item: AnnouncementItem) => {
    markAsRead(item.id, item.type);
    setDetail(item);
    setPanelOpen(false);
  };

  return (
    <div className="notification-titlebar-group" ref={group}>
      {updateAnnouncement ? (
        <Tooltip title={`新版本 v${updateAnnouncement.version ?? ''} 可更新`}>
          <button type="button" className="update-badge-btn" onClick={() => setDetail(updateAnnouncement)}>
            <Download size={14} />
            发现新版本 v{updateAnnouncement.version ?? ''}
          </button>
        </Tooltip>
      ) : (
        version && (
          <Tooltip title="检查更新">
            <span className="version-label title-bar__version" onClick={() => void checkNow()}>
              {versionText(version)}
            </span>
          </Tooltip>
        )
      )}
      {/* Not over the open panel, whose refresh and 全部已读 it would cover. */}
      <Tooltip title="通知中心" open={panelOpen ? false : undefined}>
        <button
          type="button"
          className="notification-bell title-bar__icon-button"
          aria-label="通知中心"
          onClick={() => setPanelOpen((open) => !open)}
        >
          <Bell size={18} strokeWidth={1.5} />
          {unreadCount > 0 && <span className="notification-badge">{badgeText(unreadCount)}</span>}
        </button>
      </Tooltip>
      {panelOpen && (
        <div className="notification-panel" role="dialog" aria-label="通知">
          <div className="notification-panel__header">
            <span className="notification-panel__title">通知</span>
            <span className="notification-panel__actions">
              <Tooltip title="刷新">
                <button
                  type="button"
                  className="notification-panel__refresh"
                  aria-label="刷新"
                  disabled={loading}
                  onClick={() => void checkForUpdates()}
                >
                  <RefreshCw size={14} className={loading ? 'spinning' : undefined} />
                </button>
              </Tooltip>
              {unreadCount > 0 && (
                <button type="button" className="notification-panel__read-all" onClick={markAllAsRead}>
                  全部已读
                </button>
              )}
            </span>
          </div>
          <div className="notification-panel__list">
            {announcements.length === 0 ? (
              <div className="notification-panel__empty">暂无通知</div>
            ) : (
              [...announcements].sort(newestFirst).map((item) => {
                const style = typeStyle(item.type);
                return (
                  <button type="button" key={item.id} className="notification-row" onClick={() => openRow(item)}>
                    <Tag style={{ background: style.listBackground, border: 'none' }}>{style.label}</Tag>
                    <span className="notification-row__title">
                      {!isRead(item.id) && <span className="notification-row__dot" />}
                      {item.title}
                    </span>
                    <span className="notification-row__date">{localDate(item.created_at)}</span>
                  </button>
                );
              })
            )}
          </div>
        </div>
      )}
      <Suspense fallback={null}>
        {detail && (
          <AnnouncementDetailDialog item={detail} onClose={() => setDetail(null)} onUpdate={(url) => void performUpdate(url)} />
        )}
        {(updateProgress || updateError) && (
          <UpdateProgressDialog progress={updateProgress} error={updateError} onClose={clearUpdateError} />
        )}
      </Suspense>
    </div>
  );
}
