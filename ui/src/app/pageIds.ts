export type NavPageId =
  | 'account-management'
  | 'file-management'
  | 'batch-operations'
  | 'auto-sync'
  | 'share-management'
  | 'settings';

export type PageId = NavPageId | 'profile';

export type ProviderTab = 'baidu' | 'quark';

export const DEFAULT_PAGE: PageId = 'account-management';

export const PROVIDER_TABS: { key: ProviderTab; label: string }[] = [
  { key: 'baidu', label: '百度网盘' },
  { key: 'quark', label: '夸克网盘' },
];
