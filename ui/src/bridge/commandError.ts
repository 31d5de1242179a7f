// The bridge refuses ill-formed arguments in its own fixed words
// ("invalid args `key` for command `name`: reason"). The page shows them as a
// Chinese sentence; every other error text is the command's own and stays.

const ARGS_ERROR = /^invalid args `([^`]*)` for command `[^`]*`: ([\s\S]*)$/;

const EXPECTED: Record<string, string> = {
  u32: '非负整数', u64: '非负整数', usize: '非负整数', i32: '整数', i64: '整数', f64: '数字',
  'a string': '文本', 'a boolean': '布尔值', 'a sequence': '列表', 'a map': '对象', 'a value': '一个值',
  unit: '空值', 'a level from 1 to 5': '1 到 5 之间的级别',
  'a positive finite rate and capacity and a concurrency of at least 1': '大于 0 的速率和桶容量、至少为 1 的并发数',
  'a batch size of at least 1': '至少为 1 的批次大小',
};

// "floating point `1.5`", "integer `-1`", "string \"x\"", "boolean `true`", "null", "sequence", "map".
function describeValue(text: string): string {
  const quoted = text.match(/^(floating point|integer|boolean) `([^`]*)`$/);
  if (quoted) return `${{ 'floating point': '小数', integer: '整数', boolean: '布尔值' }[quoted[1]]} ${quoted[2]}`;
  if (text.startsWith('string ')) return `文本 ${text.slice('string '.length)}`;
  const inEntry = text.match(/^(\S+) in `([^`]*)`$/);
  if (inEntry) return ` ${inEntry[2]} 的 ${inEntry[1]}`;
  return { null: '空值', sequence: '列表', map: '对象', value: '值' }[text] ?? text;
}

function describeReason(reason: string): string {
  const mismatch = reason.match(/^invalid (type|value): (.*), expected (.*)$/);
  if (mismatch) {
    const [, kind, got, expected] = mismatch;
    const want = EXPECTED[expected] ?? expected;
    return `${kind === 'type' ? '类型不对' : '取值无效'}（收到${describeValue(got)}，应为${want}）`;
  }
  const missingKey = reason.match(/^command \S+ missing required key (\S+)$/);
  if (missingKey) return `缺少参数 ${missingKey[1]}`;
  const field = reason.match(/^(missing|duplicate|unknown) field `([^`]*)`/);
  if (field) return `${{ missing: '缺少', duplicate: '重复的', unknown: '未知的' }[field[1]]}字段 ${field[2]}`;
  if (/bytes payload$/.test(reason)) return '参数不是 JSON 对象';
  return reason;
}

export function describeCommandError(text: string): string {
  const args = text.match(ARGS_ERROR);
  if (!args) return text;
  return `参数 ${args[1]} 有误：${describeReason(args[2])}`;
}
