// The accounts a share-link tab saves into: the stored accounts (reloaded when
// the accounts page changes them), the ticked ones in the order they were
// ticked, and a save folder per account.
import { useCallback, useEffect, useState } from 'react';
import { onWindowEvent, WindowEvent } from '../../../bridge';
import { getBaiduAccounts } from '../../../db/database';
import { fileApi } from '../../../drive/fileApi';
import type { BaiduAccount } from '../../../types/drive';
import type { BaiduTransferTargetAccount } from './types';
import { useKeptState } from '../../../providers/BatchOperationsProvider';

export class BdstokenError extends Error {
  constructor(readonly username: string, readonly cause: unknown) {
    super(`获取 ${username} 的 bdstoken 失败`);
  }
}

// `tab` names the tab whose ticks and folders are kept while the page is left.
export function useTargetAccounts(tab: string) {
  const [accounts, setAccounts] = useState<BaiduAccount[]>([]);
  const [selected, setSelected] = useKeptState<number[]>(`${tab}.selected`, []);
  const [savePaths, setSavePaths] = useKeptState<Record<number, string>>(`${tab}.savePaths`, {});

  useEffect(() => {
    let left = false;
    const load = () => {
      getBaiduAccounts()
        .then((rows) => { if (!left) setAccounts(rows ?? []); })
        .catch((error) => console.error('加载百度账户失败:', error));
    };
    load();
    const off = onWindowEvent(WindowEvent.baiduAccountsUpdated, load);
    return () => { left = true; off(); };
  }, []);

  // Ticking keeps the order of ticks; unticking drops the account.
  const toggle = useCallback((uk: number, on: boolean) => {
    setSelected((current) => (on ? (current.includes(uk) ? current : [...current, uk]) : current.filter((u) => u !== uk)));
  }, []);

  const setSavePath = useCallback((uk: number, path: string) => {
    setSavePaths((current) => ({ ...current, [uk]: path }));
  }, []);

  const savePathOf = (uk: number) => savePaths[uk] ?? '/';

  // One entry per ticked account still listed, each with a fresh bdstoken.
  const buildTargets = async (): Promise<BaiduTransferTargetAccount[]> => {
    const targets: BaiduTransferTargetAccount[] = [];
    for (const uk of selected) {
      const account = accounts.find((a) => a.uk === uk);
      if (!account) continue;
      let bdstoken: string;
      try {
        bdstoken = await fileApi.getBdstoken(account);
      } catch (error) {
        throw new BdstokenError(account.username, error);
      }
      targets.push({ uk: account.uk, username: account.username, bduss: account.bduss, stoken: account.stoken,
        bdstoken, save_path: savePathOf(uk) });
    }
    return targets;
  };

  return { accounts, selected, toggle, savePathOf, setSavePath, buildTargets };
}

export type TargetAccounts = ReturnType<typeof useTargetAccounts>;
