// The drive account the pages work on, its bdstoken, and the file page's
// folder and selection, kept for the whole signed-in session.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { onWindowEvent, WindowEvent } from '../bridge';
import { sameCookies } from '../accounts/selection';
import { getActiveBaiduAccounts } from '../db/database';
import { fileApi } from '../drive/fileApi';
import type { BaiduAccount, DriveAccount, FileItem } from '../types/drive';
import { useBusy } from '../common/useBusy';

export interface FileManagementValue {
  currentAccount: BaiduAccount | null;
  setCurrentAccount: (account: BaiduAccount | null) => void;
  currentPath: string;
  setCurrentPath: (path: string) => void;
  selectedFiles: FileItem[];
  setSelectedFiles: (files: FileItem[]) => void;
  bdstoken: string;
  bdstokenLoading: boolean;
  refreshBdstoken: () => Promise<void>;
  loading: boolean;
  setLoading: (loading: boolean) => void;
}

export interface FileManagementServices {
  getBdstoken: (account: DriveAccount) => Promise<string>;
  getActiveAccounts: () => Promise<BaiduAccount[]>;
}

const defaultServices: FileManagementServices = {
  getBdstoken: fileApi.getBdstoken,
  getActiveAccounts: getActiveBaiduAccounts,
};

const FileManagementContext = createContext<FileManagementValue | null>(null);

export function useFileManagement(): FileManagementValue {
  const value = useContext(FileManagementContext);
  if (!value) throw new Error('useFileManagement must be used within FileManagementProvider');
  return value;
}

// The current account's uk, or null; null as well outside the provider, for
// parts that only mark the current account.
export function useCurrentAccountUk(): number | null {
  return useContext(FileManagementContext)?.currentAccount?.uk ?? null;
}

export function FileManagementProvider({
  children,
  services = defaultServices,
}: {
  children: ReactNode;
  services?: FileManagementServices;
}) {
  const [currentAccount, setAccountState] = useState<BaiduAccount | null>(null);
  const [currentPath, setCurrentPath] = useState('/');
  const [selectedFiles, setSelectedFiles] = useState<FileItem[]>([]);
  const [bdstoken, setBdstoken] = useState('');
  const [bdstokenLoading, whileBdstokenLoading, dropBdstokenRequest] = useBusy();
  const [loading, setLoading] = useState(false);

  const accountRef = useRef<BaiduAccount | null>(null);
  const lastUk = useRef<number | null>(null);
  // Answers may come back in any order: only the newest request may store its token.
  const fetchBdstoken = useCallback(
    (account: BaiduAccount) => whileBdstokenLoading(async (isCurrent) => {
      let token = '';
      try {
        token = await services.getBdstoken(account);
      } catch (error) {
        console.error('[FileManagementContext] 获取 bdstoken 失败:', error);
      }
      if (isCurrent()) setBdstoken(token);
    }),
    [services, whileBdstokenLoading],
  );

  const setCurrentAccount = useCallback(
    (account: BaiduAccount | null) => {
      const previous = accountRef.current;
      accountRef.current = account;
      setAccountState(account);
      const uk = account?.uk ?? null;
      const otherAccount = account !== null && uk !== lastUk.current;
      lastUk.current = uk;
      if (!account) return;
      if (otherAccount) {
        setCurrentPath('/');
        setSelectedFiles([]);
      } else if (previous && sameCookies(previous, account)) {
        return;
      }
      // Another account, or the same one signed in again: its old bdstoken belongs to the old cookies.
      setBdstoken('');
      void fetchBdstoken(account);
    },
    [fetchBdstoken],
  );

  const refreshBdstoken = useCallback(async () => {
    if (accountRef.current) await fetchBdstoken(accountRef.current);
  }, [fetchBdstoken]);

  useEffect(
    () =>
      onWindowEvent(WindowEvent.baiduAccountsUpdated, () => {
        const selected = accountRef.current;
        if (!selected) return;
        services
          .getActiveAccounts()
          .then((accounts) => {
            // The current account's fresh row: a new sign-in replaced its cookies.
            const fresh = accounts.find((a) => a.uk === selected.uk);
            if (fresh) {
              if (!sameCookies(fresh, selected)) setCurrentAccount(fresh);
              return;
            }
            if (accounts.length > 0) {
              setCurrentAccount(accounts[0]);
              return;
            }
            dropBdstokenRequest();
            setCurrentAccount(null);
            setBdstoken('');
          })
          .catch(() => undefined);
      }),
    [services, setCurrentAccount, dropBdstokenRequest],
  );

  const value = useMemo<FileManagementValue>(
    () => ({
      currentAccount,
      setCurrentAccount,
      currentPath,
      setCurrentPath,
      selectedFiles,
      setSelectedFiles,
      bdstoken,
      bdstokenLoading,
      refreshBdstoken,
      loading,
      setLoading,
    }),
    [currentAccount, setCurrentAccount, currentPath, selectedFiles, bdstoken, bdstokenLoading, refreshBdstoken, loading],
  );

  return <FileManagementContext.Provider value={value}>{children}</FileManagementContext.Provider>;
}
