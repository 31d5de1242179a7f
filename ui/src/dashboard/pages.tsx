// The pages of the dashboard, in side-navigation order. Each page's code is a
// bundle of its own, loaded on its first display or ahead of it: the first
// page's as soon as a session is known (it is drawn with the dashboard), the
// others once the dashboard is drawn. Pages that show dates bring dayjs's
// Chinese locale along.
import type { ComponentType } from 'react';
import { FolderOpen, Grid3x3, Link, RefreshCw, Settings, Users, type LucideIcon } from 'lucide-react';
import { DEFAULT_PAGE, type NavPageId } from '../app/pageIds';
import { codeOnce, type CodeOnce } from '../common/codeOnce';

function withDates<T>(page: Promise<T>): Promise<T> {
  return Promise.all([import('../common/dayjsLocale'), page]).then(([, module]) => module);
}

// eslint-disable-next-line @typescript-eslint/no-explicit-any
type PageComponent = ComponentType<any>;
export type PageCode = CodeOnce<PageComponent>;

const pageCode = (importPage: () => Promise<{ default: PageComponent }>): PageCode =>
  codeOnce(() => importPage().then((module) => module.default));

export interface NavPage {
  id: NavPageId;
  label: string;
  icon: LucideIcon;
  // Pages of the first five rows take the provider tab; the settings page takes nothing.
  code: PageCode;
  takesProviderTab: boolean;
}

export const NAV_PAGES: NavPage[] = [
  { id: 'account-management', label: '账户管理', icon: Users, takesProviderTab: true,
    code: pageCode(() => import('../pages/accounts/AccountManagement')) },
  { id: 'file-management', label: '文件管理', icon: FolderOpen, takesProviderTab: true,
    code: pageCode(() => import('../pages/files/FileManagementPage')) },
  { id: 'batch-operations', label: '批量处理', icon: Grid3x3, takesProviderTab: true,
    code: pageCode(() => import('../pages/batch/BatchOperationsPage')) },
  { id: 'auto-sync', label: '自动同步', icon: RefreshCw, takesProviderTab: true,
    code: pageCode(() => withDates(import('../pages/sync/AutoSyncPage'))) },
  { id: 'share-management', label: '分享管理', icon: Link, takesProviderTab: true,
    code: pageCode(() => withDates(import('../pages/share/SharePage'))) },
  { id: 'settings', label: '设置', icon: Settings, takesProviderTab: false,
    code: pageCode(() => import('../pages/settings/SettingsPage')) },
];

export const PROFILE_PAGE = pageCode(() => import('../pages/profile/ProfilePage'));

const FIRST_PAGE = NAV_PAGES.find((page) => page.id === DEFAULT_PAGE)!;

// The first page's code, asked for while the rest of the dashboard is drawn.
export function loadFirstPage(): Promise<unknown> {
  return FIRST_PAGE.code.load().catch(() => undefined);
}

// The other pages' code, one after another whenever the page's thread is
// idle, so that a page chosen later shows without waiting for its code.
// Answers a function that stops what has not begun.
export function loadOtherPages(): () => void {
  const waiting = NAV_PAGES.filter((page) => page !== FIRST_PAGE).map((page) => page.code);
  let cancel = () => undefined as void;
  const next = () => {
    const code = waiting.shift();
    if (!code) return;
    void code.load().catch(() => undefined).finally(() => (cancel = whenIdle(next)));
  };
  // Not before the first page is there: its code and drawing come first.
  void loadFirstPage().then(() => next());
  return () => {
    waiting.length = 0;
    cancel();
  };
}

// At most two seconds away however busy the thread.
const IDLE_WAIT_MS = 2000;

function whenIdle(work: () => void): () => void {
  if (typeof window.requestIdleCallback === 'function') {
    const id = window.requestIdleCallback(work, { timeout: IDLE_WAIT_MS });
    return () => window.cancelIdleCallback(id);
  }
  const id = setTimeout(work, 50);
  return () => clearTimeout(id);
}
