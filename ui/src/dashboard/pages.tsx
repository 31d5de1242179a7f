// The pages of the dashboard, in side-navigation order. Each page's code is a
// bundle of its own, loaded on its first display; pages that show dates bring
// dayjs's Chinese locale along.
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { FolderOpen, Grid3x3, Link, RefreshCw, Settings, Users, type LucideIcon } from 'lucide-react';
import type { NavPageId } from '../app/pageIds';

function withDates<T>(page: Promise<T>): Promise<T> {
  return Promise.all([import('../common/dayjsLocale'), page]).then(([, module]) => module);
}

export interface NavPage {
  id: NavPageId;
  label: string;
  icon: LucideIcon;
  // Pages of the first five rows take the provider tab; the settings page takes nothing.
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  component: LazyExoticComponent<ComponentType<any>>;
  takesProviderTab: boolean;
}

export const NAV_PAGES: NavPage[] = [
  { id: 'account-management', label: '账户管理', icon: Users, takesProviderTab: true,
    component: lazy(() => import('../pages/accounts/AccountManagement')) },
  { id: 'file-management', label: '文件管理', icon: FolderOpen, takesProviderTab: true,
    component: lazy(() => import('../pages/files/FileManagementPage')) },
  { id: 'batch-operations', label: '批量处理', icon: Grid3x3, takesProviderTab: true,
    component: lazy(() => import('../pages/batch/BatchOperationsPage')) },
  { id: 'auto-sync', label: '自动同步', icon: RefreshCw, takesProviderTab: true,
    component: lazy(() => withDates(import('../pages/sync/AutoSyncPage'))) },
  { id: 'share-management', label: '分享管理', icon: Link, takesProviderTab: true,
    component: lazy(() => withDates(import('../pages/share/SharePage'))) },
  { id: 'settings', label: '设置', icon: Settings, takesProviderTab: false,
    component: lazy(() => import('../pages/settings/SettingsPage')) },
];

export const ProfilePage = lazy(() => import('../pages/profile/ProfilePage'));
