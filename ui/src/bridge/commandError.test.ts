import { describe, expect, it } from 'vitest';
import { describeCommandError } from './commandError';

describe('describeCommandError', () => {
  it.each([
    ['invalid args `config` for command `save_rate_limit_config`: invalid type: floating point `1.5`, expected u64',
      '参数 config 有误：类型不对（收到小数 1.5，应为非负整数）'],
    ['invalid args `limit` for command `get_batch_history`: invalid value: integer `-1`, expected u32',
      '参数 limit 有误：取值无效（收到整数 -1，应为非负整数）'],
    ['invalid args `dir` for command `list_files`: invalid type: null, expected a string',
      '参数 dir 有误：类型不对（收到空值，应为文本）'],
    ['invalid args `newPath` for command `set_data_path`: invalid type: string "x", expected a boolean',
      '参数 newPath 有误：类型不对（收到文本 "x"，应为布尔值）'],
    ['invalid args `taskId` for command `stop_batch_task`: command stop_batch_task missing required key taskId',
      '参数 taskId 有误：缺少参数 taskId'],
    ['invalid args `options` for command `batch_copy_files`: duplicate field `recursive`',
      '参数 options 有误：重复的字段 recursive'],
    ['invalid args `config` for command `save_rate_limit_config`: missing field `batch_operations`',
      '参数 config 有误：缺少字段 batch_operations'],
    ['invalid args `config` for command `save_rate_limit_config`: invalid value: rate=0 in `create_folder`, '
      + 'expected a positive finite rate and capacity and a concurrency of at least 1',
    '参数 config 有误：取值无效（收到 create_folder 的 rate=0，应为大于 0 的速率和桶容量、至少为 1 的并发数）'],
    ['invalid args `x` for command `y`: something new', '参数 x 有误：something new'],
  ])('%s', (text, expected) => {
    expect(describeCommandError(text)).toBe(expected);
  });

  it('leaves every other error text as the command wrote it', () => {
    expect(describeCommandError('目标目录不存在')).toBe('目标目录不存在');
    expect(describeCommandError('Command x not found')).toBe('Command x not found');
  });
});
