// The interface's one handle on the application database, and the account store.
// Every statement is fixed text; values travel only as bound parameters.
import { Database, invoke } from '../bridge';
import type { BaiduAccount } from '../types/drive';

let opening: Promise<Database> | null = null;

// Opened once and shared; a failed open is tried again by the next caller.
export function getDatabase(): Promise<Database> {
  if (!opening) {
    console.log('[database] 开始初始化数据库...');
    opening = invoke<string>('get_db_path')
      .then((path) => Database.load(`sqlite:${path}`))
      .then((db) => {
        console.log('[database] 初始化完成');
        return db;
      })
      .catch((error: unknown) => {
        opening = null;
        throw error;
      });
  }
  return opening;
}

const ACCOUNT_COLUMNS = 'uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at, is_active';
const SELECT_ACCOUNTS = `SELECT ${ACCOUNT_COLUMNS} FROM baidu_accounts`;
const NEWEST_FIRST = 'ORDER BY last_login_at DESC';

function nowSeconds(): number {
  return Math.floor(Date.now() / 1000);
}

export interface AccountToSave {
  uk: number;
  username: string;
  photo?: string | null;
  bduss: string;
  stoken: string;
}

// Replaces the whole row: a saved account is active again with fresh times.
export async function saveBaiduAccount(account: AccountToSave): Promise<void> {
  const db = await getDatabase();
  const now = nowSeconds();
  await db.execute(
    'INSERT OR REPLACE INTO baidu_accounts (uk, username, photo, bduss, stoken, last_login_at, created_at, updated_at) ' +
      'VALUES ($1, $2, $3, $4, $5, $6, $7, $8)',
    [account.uk, account.username, account.photo || null, account.bduss, account.stoken, now, now, now],
  );
}

export async function getBaiduAccounts(): Promise<BaiduAccount[]> {
  const db = await getDatabase();
  return db.select<BaiduAccount>(`${SELECT_ACCOUNTS} ${NEWEST_FIRST}`);
}

export async function getActiveBaiduAccounts(): Promise<BaiduAccount[]> {
  const db = await getDatabase();
  return db.select<BaiduAccount>(`${SELECT_ACCOUNTS} WHERE is_active = 1 ${NEWEST_FIRST}`);
}

export async function getBaiduAccountByUk(uk: number): Promise<BaiduAccount | null> {
  const db = await getDatabase();
  const rows = await db.select<BaiduAccount>(`${SELECT_ACCOUNTS} WHERE uk = $1`, [uk]);
  return rows[0] ?? null;
}

export async function deleteBaiduAccount(uk: number): Promise<void> {
  const db = await getDatabase();
  await db.execute('DELETE FROM baidu_accounts WHERE uk = $1', [uk]);
}

export async function deactivateBaiduAccount(uk: number): Promise<void> {
  const db = await getDatabase();
  await db.execute('UPDATE baidu_accounts SET is_active = 0, updated_at = $1 WHERE uk = $2', [nowSeconds(), uk]);
}

export async function activateBaiduAccount(uk: number): Promise<void> {
  const db = await getDatabase();
  await db.execute('UPDATE baidu_accounts SET is_active = 1, updated_at = $1 WHERE uk = $2', [nowSeconds(), uk]);
}

export async function updateLastLogin(uk: number): Promise<void> {
  const db = await getDatabase();
  await db.execute('UPDATE baidu_accounts SET last_login_at = $1, updated_at = $1 WHERE uk = $2', [nowSeconds(), uk]);
}
