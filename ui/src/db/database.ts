// The interface's one handle on the application database, and the account reads
// the shell needs.
import { Database, invoke } from '../bridge';
import type { BaiduAccount } from '../types/drive';

let opening: Promise<Database> | null = null;

// Opened once and shared; a failed open is tried again by the next caller.
export function getDatabase(): Promise<Database> {
  if (!opening) {
    opening = invoke<string>('get_db_path')
      .then((path) => Database.load(`sqlite:${path}`))
      .catch((error: unknown) => {
        opening = null;
        throw error;
      });
  }
  return opening;
}

const ACCOUNT_COLUMNS = 'uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at, is_active';

export async function getActiveBaiduAccounts(): Promise<BaiduAccount[]> {
  const db = await getDatabase();
  return db.select<BaiduAccount>(
    `SELECT ${ACCOUNT_COLUMNS} FROM baidu_accounts WHERE is_active = 1 ORDER BY last_login_at DESC`,
  );
}
