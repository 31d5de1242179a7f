import { Suspense, useCallback, useEffect, useRef, useState } from 'react';
import { dispatchWindowEvent, onWindowEvent, WindowEvent } from '../bridge';
import { FileManagementProvider } from '../providers/FileManagementProvider';
import { BatchOperationsProvider } from '../providers/BatchOperationsProvider';
import { BatchTaskProvider } from '../providers/BatchTaskProvider';
import { BatchFormsFollowAccount } from './BatchFormsFollowAccount';
import { RenameSourcesFollowRuns } from './RenameSourcesFollowRuns';
import { ContentArea } from './ContentArea';
import { loadOtherPages } from './pages';
import { leavePage } from '../app/leaveGuard';
import { Sidebar } from './Sidebar';
import { TitleBar } from './TitleBar';
import { DEFAULT_PAGE, type PageId, type ProviderTab } from '../app/pageIds';
import { usePublicConfig } from './usePublicConfig';
import { useSessionExpiredListener } from '../accounts/sessionExpired';
import { lazyNamed } from '../common/lazyNamed';
import { accountsAtStart, AccountsAtStartContext } from '../accounts/accountsAtStart';
import type { Answering } from '../common/answering';
import type { BaiduAccount } from '../types/drive';
import './Dashboard.css';

const ContactDialog = lazyNamed(() => import('./ContactDialog'), 'ContactDialog');

function DashboardShell() {
  const [pageId, setShownPage] = useState<PageId>(DEFAULT_PAGE);
  const shownPage = useRef(pageId);
  shownPage.current = pageId;
  const setPageId = useCallback((id: PageId) => {
    if (id !== shownPage.current) leavePage(() => setShownPage(id));
  }, []);
  const [providerTab, setProviderTab] = useState<ProviderTab>('baidu');
  const [shareShown, setShareShown] = useState(false);
  const [contactOpen, setContactOpen] = useState(false);
  const config = usePublicConfig();
  useSessionExpiredListener();

  useEffect(() => onWindowEvent(WindowEvent.navigateToAccountManagement, () => setPageId('account-management')), [setPageId]);
  useEffect(() => loadOtherPages(), []);

  useEffect(() => {
    if (pageId === 'share-management') setShareShown(true);
    if (pageId === 'account-management') dispatchWindowEvent(WindowEvent.accountManagementActivated);
  }, [pageId]);

  return (
    <div className="dashboard">
      <TitleBar
        providerTab={providerTab}
        onProviderTab={setProviderTab}
        contactTagText={config?.contact_tag_text}
        onContact={() => setContactOpen(true)}
      />
      <div className="dashboard__body">
        <Sidebar pageId={pageId} onSelect={setPageId} />
        <ContentArea
          pageId={pageId}
          providerTab={providerTab}
          shareShown={shareShown || pageId === 'share-management'}
        />
      </div>
      {contactOpen && config && (
        <Suspense fallback={null}>
          <ContactDialog config={config} onClose={() => setContactOpen(false)} />
        </Suspense>
      )}
    </div>
  );
}

// `startAccounts`: the stored accounts read at start, for this dashboard's first reads of them.
export function Dashboard({ startAccounts = null }: { startAccounts?: Answering<BaiduAccount[]> | null }) {
  const [atStart] = useState(() => (startAccounts ? accountsAtStart(startAccounts) : null));
  return (
    <AccountsAtStartContext.Provider value={atStart}>
      <FileManagementProvider>
        <BatchOperationsProvider>
          <BatchTaskProvider>
            <BatchFormsFollowAccount />
            <RenameSourcesFollowRuns />
            <DashboardShell />
          </BatchTaskProvider>
        </BatchOperationsProvider>
      </FileManagementProvider>
    </AccountsAtStartContext.Provider>
  );
}
