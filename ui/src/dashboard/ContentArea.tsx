// Shows the page of the current id. Every page is unmounted when left, except
// the share page: once shown it stays mounted and is only hidden, so its state
// and timers survive.
import { Suspense } from 'react';
import { Spin } from 'antd';
import { NAV_PAGES, ProfilePage } from './pages';
import type { PageId, ProviderTab } from '../app/pageIds';

const SHARE_PAGE = NAV_PAGES.find((p) => p.id === 'share-management')!;

function PageSpinner() {
  return (
    <div style={{ height: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <Spin />
    </div>
  );
}

export function ContentArea({
  pageId,
  providerTab,
  shareShown,
}: {
  pageId: PageId;
  providerTab: ProviderTab;
  shareShown: boolean;
}) {
  const page = NAV_PAGES.find((p) => p.id === pageId);
  let content = null;
  if (pageId === 'profile') content = <ProfilePage />;
  else if (page && page.id !== 'share-management') {
    const Page = page.component;
    content = page.takesProviderTab ? <Page activeProviderTab={providerTab} /> : <Page />;
  }
  const SharePage = SHARE_PAGE.component;
  return (
    <main style={{ flex: 1, minWidth: 0, height: '100%', overflow: 'hidden', position: 'relative' }}>
      {content && (
        <div key={pageId} data-page={pageId} style={{ height: '100%' }}>
          <Suspense fallback={<PageSpinner />}>{content}</Suspense>
        </div>
      )}
      {shareShown && (
        <div
          data-page="share-management"
          style={{ height: '100%', display: pageId === 'share-management' ? 'block' : 'none' }}
        >
          <Suspense fallback={<PageSpinner />}>
            <SharePage activeProviderTab={providerTab} />
          </Suspense>
        </div>
      )}
    </main>
  );
}
