// Display maps and the configuration rows of the history drawer.
export const STATUS_DISPLAY: Record<string, { color: string; label: string }> = {
  success: { color: 'green', label: '成功' },
  failed: { color: 'red', label: '失败' },
  running: { color: 'blue', label: '运行中' },
  cancelled: { color: 'blue', label: '已取消' },
};
export const statusDisplay = (status: string) => STATUS_DISPLAY[status] ?? { color: 'blue', label: status };

const OPERATION_LABELS: Record<string, string> = {
  copy: '复制', move: '移动', rename: '重命名', transfer_save: '转存', smart_link: '智能转链',
  insert_ads: '插广告', clean_ads: '清广告', share: '分享',
};
export const operationLabel = (type: string) => OPERATION_LABELS[type] ?? type;

type Config = Record<string, unknown>;

function parseConfig(text: string): Config {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === 'object' && !Array.isArray(value) ? (value as Config) : {};
  } catch {
    return {};
  }
}

const joined = (value: unknown) => (Array.isArray(value) ? value.join(', ') : value);
const count = (value: unknown) => (Array.isArray(value) ? value.length : undefined);

function shown(value: unknown): string {
  if (value === undefined || value === null || value === 0 || value === '') return '-';
  return String(value);
}

const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

// What a finished run did, from the counts its row keeps in result_json
// ({"counts": {success, errors, skipped, unconfirmed, ...}}); null when it
// kept none. The unconfirmed count shows only when there is one.
export function runCounts(resultJson: string | null | undefined): string | null {
  if (!resultJson) return null;
  const counts = parseConfig(resultJson).counts as Config | undefined;
  if (!counts || typeof counts !== 'object') return null;
  const { success, errors, skipped, unconfirmed } = counts;
  if (!isCount(success) || !isCount(errors) || !isCount(skipped)) return null;
  const text = `成功 ${success}，失败 ${errors}，跳过 ${skipped}`;
  return isCount(unconfirmed) && unconfirmed > 0 ? `${text}，未确认 ${unconfirmed}` : text;
}

export function configRows(operationType: string, configJson: string): [string, string][] {
  const c = parseConfig(configJson);
  let rows: [string, unknown][];
  switch (operationType) {
    case 'copy': rows = [['源文件数', c.source_count], ['目标目录', joined(c.target_dirs)]]; break;
    case 'move': rows = [['源文件数', c.source_count], ['目标目录', c.target_dir]]; break;
    case 'rename': rows = [['源文件数', c.source_count], ['规则数', c.rules_count]]; break;
    case 'transfer_save': rows = [['链接数', count(c.links)], ['目标账户', joined(c.accounts)]]; break;
    case 'smart_link':
      rows = [['链接数', c.links_count], ['目标账户', joined(c.accounts)],
        ['分享期限', c.share_period === 0 ? '永久' : c.share_period === undefined ? undefined : `${c.share_period}天`]];
      break;
    case 'insert_ads':
      rows = [['广告数', c.source_count], ['目标目录数', c.target_count], ['递归', c.recursive ? '是' : '否']];
      if (Array.isArray(c.keywords) && c.keywords.length > 0) rows.push(['关键词', joined(c.keywords)]);
      break;
    default: return [];
  }
  return rows.map(([label, value]) => [label, shown(value)]);
}
