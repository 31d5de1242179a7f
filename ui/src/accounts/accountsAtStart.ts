// The stored accounts, read at start beside the session's renewal once a
// session is held, so that the dashboard of that start shows them as soon as
// it is drawn: the first read of the accounts page and the first of the title
// bar's account switch take this answer instead of asking again.
import { createContext, useContext, useEffect, useState } from 'react';
import type { Answering } from '../common/answering';
import type { BaiduAccount } from '../types/drive';

export interface AccountsAtStart {
  read: Answering<BaiduAccount[]>;
  // Who has shown it: each reader takes it once, for its first read only.
  takenBy: Set<string>;
}

export const accountsAtStart = (read: Answering<BaiduAccount[]>): AccountsAtStart => ({ read, takenBy: new Set() });

export const AccountsAtStartContext = createContext<AccountsAtStart | null>(null);

// The read of start for `reader`'s first read, or null: once that reader has
// been shown with it, its later reads (another visit of the page) ask anew.
export function useAccountsAtStart(reader: string): Answering<BaiduAccount[]> | null {
  const atStart = useContext(AccountsAtStartContext);
  const [read] = useState(() => (atStart && !atStart.takenBy.has(reader) ? atStart.read : null));
  useEffect(() => {
    if (read) atStart?.takenBy.add(reader);
  }, [atStart, read, reader]);
  return read;
}

// The active accounts among all stored ones, in their order, as getActiveBaiduAccounts reads them.
export const activeAccounts = (accounts: BaiduAccount[]) => accounts.filter((account) => account.is_active === 1);
