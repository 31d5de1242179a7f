// Shows the page of the current id. Every page is unmounted when left, except
// the share page: once shown it stays mounted and is only hidden, so its state
// and timers survive.
import { Suspense, useState } from 'react';
import { Spin } from 'antd';
import { NAV_PAGES, PROFILE_PAGE, type PageCode } from './pages';
import type { PageId, ProviderTab } from '../app/pageIds';

const SHARE_PAGE = NAV_PAGES.find((p) => p.id === 'share-management')!;

function PageSpinner() {
  return (
    <div style={{ height: '100%', display: 'flex', alignItems: 'center', justifyContent: 'center' }}>
      <Spin />
    </div>
  );
}

// A page whose code has come is drawn at once; else the spinner shows while it
// loads. Chosen when the page is shown, so it is never drawn anew as its code arrives.
function PageOf({ code, providerTab }: { code: PageCode; providerTab?: ProviderTab }) {
  const [Page] = useState(() => code.loaded ?? code.lazy);
  return (
    <Suspense fallback={<PageSpinner />}>
      {providerTab === undefined ? <Page /> : <Page activeProviderTab={providerTab} />}
    </Suspense>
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
  if (pageId === 'profile') content = <PageOf code={PROFILE_PAGE} />;
  else if (page && page.id !== 'share-management') {
    content = <PageOf code={page.code} providerTab={page.takesProviderTab ? providerTab : undefined} />;
  }
  return (
    <main style={{ flex: 1, minWidth: 0, height: '100%', overflow: 'hidden', position: 'relative' }}>
      {content && (
        <div key={pageId} data-page={pageId} style={{ height: '100%' }}>
          {content}
        </div>
      )}
      {shareShown && (
        <div
          data-page="share-management"
          style={{ height: '100%', display: pageId === 'share-management' ? 'block' : 'none' }}
        >
          <PageOf code={SHARE_PAGE.code} providerTab={providerTab} />
        </div>
      )}
    </main>
  );
}
