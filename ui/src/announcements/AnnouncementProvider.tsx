// The maker service's announcements while a user is signed in: checked at
// mount and every 300 seconds, with the read marks, the update announcement
// and the in-app update. The pop-ups, the notification centre and the crash
// dialog read it through useAnnouncements.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { getVersion, invoke, isWebUrl, log, openUrl } from '../bridge';
import { check } from '../bridge/updater';
import { pickUpdateAnnouncement } from './popupQueue';
import { addSessionRead, forgetLastingReads, loadReadSet, saveReadSet } from './readMarks';
import { isStartupNotice, type AnnouncementItem } from './types';
import { applyDownloadEvent, NO_PROGRESS, type UpdateFailure, type UpdateProgress } from './updateProgress';
import { useBusy } from '../common/useBusy';

export const CHECK_INTERVAL_MS = 300_000;
// The tier every build of this program asks for.
export const ANNOUNCEMENT_TIER = 'standard';

// How the last check ended: the list it brought, or why it brought none.
export type CheckOutcome = { ok: true; items: AnnouncementItem[] } | { ok: false; reason: string };

export interface AnnouncementsValue {
  announcements: AnnouncementItem[];
  updateAnnouncement: AnnouncementItem | null;
  unreadCount: number;
  loading: boolean;
  checkForUpdates: () => Promise<CheckOutcome>;
  markAsRead: (id: number, type?: string) => void;
  markAllAsRead: () => void;
  isRead: (id: number) => boolean;
  performUpdate: (downloadUrl?: string | null) => Promise<void>;
  updateProgress: UpdateProgress | null;
  updateError: UpdateFailure | null;
  clearUpdateError: () => void;
}

const AnnouncementContext = createContext<AnnouncementsValue | null>(null);

export function useAnnouncements(): AnnouncementsValue {
  const value = useContext(AnnouncementContext);
  if (!value) throw new Error('useAnnouncements must be used within AnnouncementProvider');
  return value;
}

const info = (text: string) => void log('info', text).catch(() => undefined);
const warn = (text: string) => void log('warn', text).catch(() => undefined);
const error = (text: string) => void log('error', text).catch(() => undefined);

export function AnnouncementProvider({ children }: { children: ReactNode }) {
  const [announcements, setAnnouncements] = useState<AnnouncementItem[]>([]);
  const [readIds, setReadIds] = useState<Set<number>>(() => loadReadSet());
  const [loading, whileLoading] = useBusy();
  const [updateProgress, setUpdateProgress] = useState<UpdateProgress | null>(null);
  const [updateError, setUpdateError] = useState<UpdateFailure | null>(null);
  const mounted = useRef(true);
  const announcementsRef = useRef(announcements);
  announcementsRef.current = announcements;

  const checkForUpdates = useCallback((): Promise<CheckOutcome> => whileLoading(async () => {
    try {
      const version = await getVersion();
      const items = await invoke<AnnouncementItem[]>('check_announcements', { version, tier: ANNOUNCEMENT_TIER });
      if (!mounted.current) return { ok: true, items };
      const startupIds = items.filter(isStartupNotice).map((item) => item.id);
      if (startupIds.length > 0) {
        forgetLastingReads(startupIds);
        setReadIds(loadReadSet());
      }
      setAnnouncements(items);
      return { ok: true, items };
    } catch (failure) {
      // A failing service shows nothing new; the last list stays.
      return { ok: false, reason: failure instanceof Error ? failure.message : String(failure) };
    }
  }), [whileLoading]);

  useEffect(() => {
    mounted.current = true;
    void checkForUpdates();
    const timer = setInterval(() => void checkForUpdates(), CHECK_INTERVAL_MS);
    return () => {
      mounted.current = false;
      clearInterval(timer);
    };
  }, [checkForUpdates]);

  const markAsRead = useCallback((id: number, type?: string) => {
    setReadIds((current) => {
      const next = new Set(current).add(id);
      if (type === 'startup') {
        addSessionRead(id);
      } else {
        saveReadSet(next);
      }
      return next;
    });
  }, []);

  const markAllAsRead = useCallback(() => {
    const items = announcementsRef.current;
    setReadIds(new Set(items.map((item) => item.id)));
    saveReadSet(items.filter((item) => !isStartupNotice(item)).map((item) => item.id));
  }, []);

  const isRead = useCallback((id: number) => readIds.has(id), [readIds]);

  const performUpdate = useCallback(async (downloadUrl?: string | null) => {
    setUpdateError(null);
    setUpdateProgress(NO_PROGRESS);
    info('[updater] ========== 开始更新流程 ==========');
    // What the updater said when it could not install: the user is told it.
    let reason = '没有找到可安装的新版本';
    try {
      info('[updater] 调用 check() 检查更新...');
      const update = await check();
      if (update) {
        info(`[updater] check() 返回更新: version=${update.version}`);
        let progress = NO_PROGRESS;
        await update.downloadAndInstall((event) => {
          if (event.event === 'Started') info(`[updater] 下载开始, contentLength: ${event.data?.contentLength ?? 'unknown'}`);
          if (event.event === 'Finished') info('[updater] 下载完成');
          progress = applyDownloadEvent(progress, event);
          setUpdateProgress(progress);
        });
        info('[updater] downloadAndInstall 完成，应用即将重启');
        // The answer came before the restart: the page says so, then the
        // connection notice takes over once the program is gone.
        setUpdateProgress({ ...progress, percent: 100, installed: true });
        return;
      }
      warn('[updater] check() 返回 null — 无可用更新');
    } catch (failure) {
      error(`[updater] Webui updater 异常: ${String(failure)}`);
      if (failure instanceof Error) error(`[updater] 错误消息: ${failure.message}`);
      reason = failure instanceof Error ? failure.message : String(failure);
    }
    // Only web addresses from the service are opened.
    if (downloadUrl && isWebUrl(downloadUrl)) {
      info(`[updater] 回退: 浏览器打开 ${downloadUrl}`);
      let opened = true;
      try {
        await openUrl(downloadUrl);
      } catch (failure) {
        opened = false;
        error(`[updater] openUrl 失败: ${String(failure)}`);
      }
      // The browser may not come to the front, or may refuse a window the
      // page opens by itself: the link stays in the dialog.
      setUpdateError({ text: opened ? '已在浏览器中打开下载页面' : '无法打开下载页面', reason, downloadUrl });
      setUpdateProgress(null);
    } else {
      setUpdateError({ text: '无可用的更新方式', reason, downloadUrl: null });
      setUpdateProgress(null);
    }
    info('[updater] ========== 更新流程结束 ==========');
  }, []);

  const clearUpdateError = useCallback(() => setUpdateError(null), []);

  const value = useMemo<AnnouncementsValue>(
    () => ({
      announcements,
      updateAnnouncement: pickUpdateAnnouncement(announcements),
      unreadCount: announcements.filter((item) => !readIds.has(item.id)).length,
      loading,
      checkForUpdates,
      markAsRead,
      markAllAsRead,
      isRead,
      performUpdate,
      updateProgress,
      updateError,
      clearUpdateError,
    }),
    [announcements, readIds, loading, checkForUpdates, markAsRead, markAllAsRead, isRead, performUpdate, updateProgress, updateError, clearUpdateError],
  );
  return <AnnouncementContext.Provider value={value}>{children}</AnnouncementContext.Provider>;
}
