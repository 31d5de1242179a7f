// The bulk-share results as the share tab shows and copies them.
export interface BatchShareItemResult {
  path: string;
  link: string;
  pwd: string;
  // "success", "error", or "unconfirmed": the answer was lost and no share
  // record showed the link; the share may stand with `pwd`.
  status: string;
  error: string | null;
}

// The link with its password, as a user pastes it: "{link}?pwd={pwd}".
export function fullLink(result: BatchShareItemResult): string {
  return result.pwd ? `${result.link}?pwd=${result.pwd}` : result.link;
}

export function countResults(results: BatchShareItemResult[]) {
  return {
    total: results.length,
    success: results.filter((r) => r.status === 'success').length,
    failed: results.filter((r) => r.status === 'error').length,
    unconfirmed: results.filter((r) => r.status === 'unconfirmed').length,
  };
}

// One line per shared item: its path, a tab and its full link; null when none succeeded.
export function allLinksText(results: BatchShareItemResult[]): string | null {
  const shared = results.filter((r) => r.status === 'success');
  if (shared.length === 0) return null;
  return shared.map((r) => `${r.path}\t${fullLink(r)}`).join('\n');
}

// The share tab's check of a fixed password: its message, or null when it may be sent.
export function customPasswordProblem(password: string): string | null {
  if (password.length !== 4) return '自定义密码必须为4位';
  if (!/^[A-Za-z0-9]{4}$/.test(password)) return '分享密码必须为4位字母或数字';
  return null;
}
