// The drive-account commands of the back end, and the step that stores a
// freshly logged-in account.
import { invoke } from '../bridge';
import { getBaiduAccounts, deleteBaiduAccount, saveBaiduAccount } from '../db/database';
import { cookies } from '../drive/accountArgs';
import type { BaiduAccount, BaiduAccountInfo, DriveAccount } from '../types/drive';

async function refreshBaiduAccount(uk: number): Promise<BaiduAccount> {
  const row = (await getBaiduAccounts()).find((account) => account.uk === uk);
  if (!row) throw new Error('账户不存在');
  const info = await baiduAccountApi.getBaiduAccountInfo(row);
  await saveBaiduAccount({ uk: info.uk, username: info.username, photo: info.photo, bduss: row.bduss, stoken: row.stoken });
  const refreshed = (await getBaiduAccounts()).find((account) => account.uk === uk);
  if (!refreshed) throw new Error('刷新后未找到账户');
  return refreshed;
}

export const baiduAccountApi = {
  openBaiduLoginWindow: () => invoke<null>('open_baidu_login_window'),
  openBrowserWindow: (account: BaiduAccount) =>
    invoke<null>('open_baidu_browser_window', {
      bduss: account.bduss,
      stoken: account.stoken,
      uk: account.uk,
      username: account.username,
    }),
  async completeBaiduLogin(account: DriveAccount): Promise<BaiduAccountInfo> {
    const info = await invoke<BaiduAccountInfo>('complete_baidu_login', cookies(account));
    await saveBaiduAccount({ uk: info.uk, username: info.username, photo: info.photo, bduss: info.bduss, stoken: info.stoken });
    return info;
  },
  validateBaiduAccount: (account: DriveAccount) => invoke<boolean>('validate_baidu_account', cookies(account)),
  getBaiduAccountInfo: (account: DriveAccount) => invoke<BaiduAccountInfo>('get_baidu_account_info', cookies(account)),
  getBaiduAccounts,
  refreshBaiduAccount,
  deleteBaiduAccount,
};
