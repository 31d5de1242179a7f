// Labels of sync rules, the text of a rule's tag, the help shown for each
// combination of action, target and mode, and the rule the dialog builds.
import type { MatchMode, RuleAction, RuleTarget, RuleType, SyncRule } from './types';

export const RULE_TYPE_LABELS: Record<RuleType, string> = { exclude: '排除', rename: '重命名', delete: '删除' };
export const TARGET_LABELS: Record<RuleTarget, string> = { file: '文件', directory: '目录', both: '两者' };
export const MODE_LABELS: Record<MatchMode, string> = { glob: '通配符', regex: '正则', exact: '精确', contains: '包含' };
export const RULE_GROUPS: { type: RuleType; title: string; color: string }[] = [
  { type: 'exclude', title: '排除规则', color: 'orange' },
  { type: 'rename', title: '重命名规则', color: 'blue' },
  { type: 'delete', title: '删除规则', color: 'red' },
];

export type RenameActionType = 'replace' | 'prefix' | 'suffix' | 'remove';

export function actionText(action: RuleAction | null | undefined): string {
  switch (action?.type) {
    case 'replace': return ` → ${action.replacement}`;
    case 'prefix': return ` 前缀: ${action.text}`;
    case 'suffix': return ` 后缀: ${action.text}`;
    case 'remove': return ' 删除匹配';
    default: return '';
  }
}

// The tag's text after the bold pattern.
export function ruleTagText(rule: SyncRule): string {
  const description = rule.description ? ` - ${rule.description}` : '';
  return ` (${TARGET_LABELS[rule.target] ?? rule.target})${actionText(rule.action)} ` +
    `[${MODE_LABELS[rule.match_mode] ?? rule.match_mode}]${description}`;
}

export const MODE_NOTES: Record<MatchMode, string> = {
  glob: '通配符示例: *.tmp, *广告*, test*',
  regex: '正则示例: ^\\d+\\.txt$, (.*)广告(.*).mp4',
  exact: '精确匹配示例: README.txt, Thumbs.db（完全相等）',
  contains: '包含匹配示例: 广告, .tmp, _backup',
};

export const REGEX_REPLACE_TIP = "使用 $1、$2 等引用捕获组。示例：pattern='(.*)广告(.*)\\.mp4'，替换为='$1AD$2.mp4'";

// The grey second line of each rename action, by mode where it differs.
export function actionOptionNote(action: RenameActionType, mode: MatchMode): string {
  if (action === 'prefix') return '在匹配文件的文件名前添加前缀';
  if (action === 'suffix') return '在匹配文件的扩展名前添加后缀';
  const notes: Record<'replace' | 'remove', Record<MatchMode, string>> = {
    replace: {
      glob: '通配符: 匹配后替换整个文件名（不含扩展名）',
      regex: '正则: 使用捕获组替换，如 "(.*)广告(.*).mp4" → "$1AD$2.mp4"',
      exact: '精确: 将匹配的文件名替换为新名称',
      contains: '包含: 替换文件名中所有匹配的关键词',
    },
    remove: {
      glob: '通配符: 删除整个文件名（不建议使用）',
      regex: '正则: 删除匹配的部分（如 "\\d+" 删除所有数字）',
      exact: '精确: 删除整个文件名（不建议使用）',
      contains: '包含: 删除文件名中所有匹配的关键词',
    },
  };
  return notes[action][mode];
}

export const ACTION_LABELS: Record<RenameActionType, string> = {
  replace: '替换', prefix: '添加前缀', suffix: '添加后缀', remove: '删除匹配内容',
};

export const CHOICE_HELP = {
  ruleType: [['排除：', '阻止源文件被转存（转存前过滤）'], ['重命名：', '转存后重命名文件/目录'],
    ['删除：', '删除目标目录中已有的文件/目录（转存后执行）']],
  target: [['文件：', '只匹配文件，不匹配目录'], ['目录：', '只匹配目录，不匹配文件'], ['两者：', '同时匹配文件和目录']],
  mode: [['通配符：', '使用 * 进行模糊匹配', '*.tmp、*广告*'], ['正则表达式：', '使用正则语法精确控制', '^\\d+\\.txt$、(.*)广告(.*)'],
    ['精确：', '完全匹配文件名（区分大小写）', 'README.txt、Thumbs.db'], ['包含：', '文件名包含该字符串即匹配', '广告、_backup']],
} as const;

export type HelpKey = 'exclude' | 'delete' | RenameActionType;

// One line of help per (key, target, mode): what the combination does, and an example.
const HELP: Record<string, [string, string]> = {
  'exclude:file:glob': ['阻止匹配的文件被转存', '*.tmp → 不转存所有临时文件'],
  'exclude:file:regex': ['使用正则表达式排除文件', '^\\d+\\.txt$ → 不转存纯数字命名的txt文件'],
  'exclude:file:exact': ['精确排除指定文件名', 'Thumbs.db → 不转存系统缓存文件'],
  'exclude:file:contains': ['排除文件名包含关键词的文件', '广告 → 不转存包含广告的文件'],
  'exclude:directory:glob': ['阻止匹配的目录被转存', '*_backup → 不转存备份目录'],
  'exclude:directory:regex': ['使用正则表达式排除目录', '^temp\\d*$ → 不转存临时目录'],
  'exclude:directory:exact': ['精确排除指定目录名', 'node_modules → 不转存依赖目录'],
  'exclude:directory:contains': ['排除目录名包含关键词的目录', '广告 → 不转存包含广告的目录'],
  'exclude:both:glob': ['阻止匹配的文件和目录被转存', '*广告* → 不转存名称包含广告的文件和目录'],
  'exclude:both:regex': ['使用正则排除文件和目录', '^\\. → 不转存隐藏文件和目录'],
  'exclude:both:exact': ['精确排除指定名称的文件和目录', '.DS_Store → 不转存系统生成的文件'],
  'exclude:both:contains': ['排除名称包含关键词的文件和目录', '_backup → 不转存备份文件和目录'],

  'delete:file:glob': ['删除目标目录中匹配的文件', '*.bak → 删除所有备份文件'],
  'delete:file:regex': ['使用正则表达式删除目标目录中的文件', '^~\\$ → 删除办公软件的临时文件'],
  'delete:file:exact': ['删除目标目录中的指定文件', 'Thumbs.db → 删除系统缓存文件'],
  'delete:file:contains': ['删除目标目录中文件名包含关键词的文件', '广告 → 删除包含广告的文件'],
  'delete:directory:glob': ['删除目标目录中匹配的子目录', '*_old → 删除旧版本目录'],
  'delete:directory:regex': ['使用正则表达式删除目标目录中的子目录', '^tmp\\d+$ → 删除编号的临时目录'],
  'delete:directory:exact': ['删除目标目录中的指定子目录', '.git → 删除版本控制目录'],
  'delete:directory:contains': ['删除目标目录中名称包含关键词的子目录', '缓存 → 删除包含缓存的目录'],
  'delete:both:glob': ['删除目标目录中匹配的文件和目录', '*.tmp → 删除所有临时文件和目录'],
  'delete:both:regex': ['使用正则表达式删除目标目录中的文件和目录', '^\\. → 删除隐藏文件和目录'],
  'delete:both:exact': ['删除目标目录中指定名称的文件和目录', '__MACOSX → 删除压缩包带出的系统目录'],
  'delete:both:contains': ['删除目标目录中名称包含关键词的文件和目录', '广告 → 删除包含广告的文件和目录'],

  'replace:file:glob': ['替换匹配文件的文件名（保留扩展名）', '*.mp4 替换为 电影 → clip.mp4 变为 电影.mp4'],
  'replace:file:regex': ['使用正则捕获组替换文件名',
    '(.*)广告(.*).mp4 替换为 $1AD$2.mp4 → 电影_广告_1080p.mp4 变为 电影_AD_1080p.mp4'],
  'replace:file:exact': ['将指定文件名替换为新名称', 'readme.txt 替换为 说明.txt → readme.txt 变为 说明.txt'],
  'replace:file:contains': ['替换文件名中所有匹配的关键词', '广告 替换为 AD → 电影广告版.mp4 变为 电影AD版.mp4'],
  'replace:directory:glob': ['替换匹配目录的名称', '*_old 替换为 归档 → data_old 变为 归档'],
  'replace:directory:regex': ['使用正则捕获组替换目录名', '(.*)_(\\d+) 替换为 $2_$1 → 资料_2024 变为 2024_资料'],
  'replace:directory:exact': ['将指定目录名替换为新名称', '新建文件夹 替换为 资料 → 新建文件夹 变为 资料'],
  'replace:directory:contains': ['替换目录名中所有匹配的关键词', '广告 替换为 AD → 广告合集 变为 AD合集'],
  'replace:both:glob': ['替换匹配的文件名和目录名', '*_副本 替换为 备份 → 报告_副本 变为 备份'],
  'replace:both:regex': ['使用正则捕获组替换文件名和目录名', '^\\[转载\\](.*) 替换为 $1 → [转载]教程 变为 教程'],
  'replace:both:exact': ['将指定名称的文件和目录替换为新名称', 'temp 替换为 临时 → temp 变为 临时'],
  'replace:both:contains': ['替换文件名和目录名中所有匹配的关键词', '_广告 替换为 _AD → 合集_广告 变为 合集_AD'],

  'prefix:file:glob': ['为匹配的文件名添加前缀', '*.png 添加前缀 img_ → test.png 变为 img_test.png'],
  'prefix:file:regex': ['为正则匹配的文件名添加前缀', '^\\d+\\.jpg$ 添加前缀 photo_ → 001.jpg 变为 photo_001.jpg'],
  'prefix:file:exact': ['为指定文件名添加前缀', 'readme.txt 添加前缀 old_ → readme.txt 变为 old_readme.txt'],
  'prefix:file:contains': ['为包含关键词的文件名添加前缀', '教程 添加前缀 精选_ → 教程01.mp4 变为 精选_教程01.mp4'],
  'prefix:directory:glob': ['为匹配的目录名添加前缀', '2024* 添加前缀 归档_ → 2024资料 变为 归档_2024资料'],
  'prefix:directory:regex': ['为正则匹配的目录名添加前缀', '^\\d+$ 添加前缀 第 → 01 变为 第01'],
  'prefix:directory:exact': ['为指定目录名添加前缀', '资料 添加前缀 备份_ → 资料 变为 备份_资料'],
  'prefix:directory:contains': ['为包含关键词的目录名添加前缀', '课程 添加前缀 完结_ → 课程合集 变为 完结_课程合集'],
  'prefix:both:glob': ['为匹配的文件名和目录名添加前缀', '*2024* 添加前缀 new_ → 报告2024.pdf 变为 new_报告2024.pdf'],
  'prefix:both:regex': ['为正则匹配的文件名和目录名添加前缀', '^[a-z] 添加前缀 en_ → notes 变为 en_notes'],
  'prefix:both:exact': ['为指定名称的文件和目录添加前缀', 'docs 添加前缀 old_ → docs 变为 old_docs'],
  'prefix:both:contains': ['为名称包含关键词的文件和目录添加前缀', '草稿 添加前缀 待审_ → 草稿1.doc 变为 待审_草稿1.doc'],

  'suffix:file:glob': ['为匹配的文件名添加后缀（扩展名前）', '*.png 添加后缀 _backup → test.png 变为 test_backup.png'],
  'suffix:file:regex': ['为正则匹配的文件名添加后缀（扩展名前）', '^IMG_\\d+ 添加后缀 _hd → IMG_01.jpg 变为 IMG_01_hd.jpg'],
  'suffix:file:exact': ['为指定文件名添加后缀（扩展名前）', 'report.pdf 添加后缀 _v2 → report.pdf 变为 report_v2.pdf'],
  'suffix:file:contains': ['为包含关键词的文件名添加后缀（扩展名前）', '合同 添加后缀 _已签 → 合同.pdf 变为 合同_已签.pdf'],
  'suffix:directory:glob': ['为匹配的目录名添加后缀', '*资料 添加后缀 _2024 → 学习资料 变为 学习资料_2024'],
  'suffix:directory:regex': ['为正则匹配的目录名添加后缀', '^第\\d+季$ 添加后缀 _完结 → 第1季 变为 第1季_完结'],
  'suffix:directory:exact': ['为指定目录名添加后缀', '照片 添加后缀 _备份 → 照片 变为 照片_备份'],
  'suffix:directory:contains': ['为包含关键词的目录名添加后缀', '课程 添加后缀 _归档 → 课程合集 变为 课程合集_归档'],
  'suffix:both:glob': ['为匹配的文件名和目录名添加后缀（扩展名前）', '*报告* 添加后缀 _终版 → 报告.doc 变为 报告_终版.doc'],
  'suffix:both:regex': ['为正则匹配的文件名和目录名添加后缀（扩展名前）', '^v\\d+ 添加后缀 _old → v1.zip 变为 v1_old.zip'],
  'suffix:both:exact': ['为指定名称的文件和目录添加后缀（扩展名前）', 'data 添加后缀 _bak → data 变为 data_bak'],
  'suffix:both:contains': ['为名称包含关键词的文件和目录添加后缀（扩展名前）', '草稿 添加后缀 _待审 → 草稿.doc 变为 草稿_待审.doc'],

  'remove:file:glob': ['删除匹配的整个文件名（不建议，会导致空文件名）', '不推荐使用此组合'],
  'remove:file:regex': ['删除文件名中正则匹配的部分', '\\d+ 删除匹配内容 → file_123_test.txt 变为 file__test.txt'],
  'remove:file:exact': ['删除整个文件名（不建议，会导致空文件名）', '不推荐使用此组合'],
  'remove:file:contains': ['删除文件名中所有匹配的关键词', '【广告】 删除匹配内容 → 【广告】电影.mp4 变为 电影.mp4'],
  'remove:directory:glob': ['删除匹配的整个目录名（不建议，会导致空目录名）', '不推荐使用此组合'],
  'remove:directory:regex': ['删除目录名中正则匹配的部分', '_\\d+$ 删除匹配内容 → 资料_2 变为 资料'],
  'remove:directory:exact': ['删除整个目录名（不建议，会导致空目录名）', '不推荐使用此组合'],
  'remove:directory:contains': ['删除目录名中所有匹配的关键词', '_副本 删除匹配内容 → 资料_副本 变为 资料'],
  'remove:both:glob': ['删除匹配的整个名称（不建议，会导致空名称）', '不推荐使用此组合'],
  'remove:both:regex': ['删除文件名和目录名中正则匹配的部分', '^\\[转载\\] 删除匹配内容 → [转载]教程 变为 教程'],
  'remove:both:exact': ['删除整个名称（不建议，会导致空名称）', '不推荐使用此组合'],
  'remove:both:contains': ['删除文件名和目录名中所有匹配的关键词', '_副本 删除匹配内容 → 报告_副本.doc 变为 报告.doc'],
};

export const HELP_ENTRY_COUNT = Object.keys(HELP).length;

export function ruleHelp(key: HelpKey | undefined, target: RuleTarget, mode: MatchMode):
  { description: string; example: string } | null {
  const entry = key ? HELP[`${key}:${target}:${mode}`] : undefined;
  return entry ? { description: entry[0], example: entry[1] } : null;
}

// What the rule dialog holds.
export interface RuleDialogValues {
  enabled: boolean;
  rule_type: RuleType;
  target: RuleTarget;
  match_mode: MatchMode;
  pattern: string;
  action_type?: RenameActionType;
  action_replacement?: string;
  action_text?: string;
  description?: string;
}

export const EMPTY_RULE_VALUES: RuleDialogValues = {
  enabled: true, rule_type: 'exclude', target: 'file', match_mode: 'glob', pattern: '',
};

export function dialogValues(rule: SyncRule): RuleDialogValues {
  const action = rule.action;
  const renameType = action && action.type !== 'delete' ? action.type : undefined;
  return {
    enabled: rule.enabled, rule_type: rule.rule_type, target: rule.target, match_mode: rule.match_mode,
    pattern: rule.pattern, action_type: renameType,
    action_replacement: action?.type === 'replace' ? action.replacement : undefined,
    action_text: action?.type === 'prefix' || action?.type === 'suffix' ? action.text : undefined,
    description: rule.description ?? undefined,
  };
}

function buildAction(values: RuleDialogValues): RuleAction | undefined {
  if (values.rule_type !== 'rename') return undefined;
  switch (values.action_type) {
    case 'replace': return { type: 'replace', replacement: values.action_replacement ?? '' };
    case 'prefix': return { type: 'prefix', text: values.action_text ?? '' };
    case 'suffix': return { type: 'suffix', text: values.action_text ?? '' };
    case 'remove': return { type: 'remove' };
    default: return undefined;
  }
}

export function buildRule(values: RuleDialogValues, editedId: string | undefined, nowMs = Date.now()): SyncRule {
  const rule: SyncRule = {
    id: editedId ?? `rule_${nowMs}`,
    enabled: values.enabled,
    rule_type: values.rule_type,
    target: values.target,
    match_mode: values.match_mode,
    pattern: values.pattern,
  };
  const action = buildAction(values);
  if (action) rule.action = action;
  if (values.description) rule.description = values.description;
  return rule;
}

// The browser's own check of a pattern; the back end checks again with its engine when the task is saved.
export function isValidRegex(pattern: string): boolean {
  try {
    new RegExp(pattern);
    return true;
  } catch {
    return false;
  }
}
