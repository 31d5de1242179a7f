import { describe, expect, it } from 'vitest';
import { buildRule, dialogValues, HELP_ENTRY_COUNT, isValidRegex, ruleHelp, ruleTagText } from './ruleTexts';

describe('rule texts', () => {
  it('has one help entry for every combination', () => {
    expect(HELP_ENTRY_COUNT).toBe(72);
    for (const key of ['exclude', 'delete', 'replace', 'prefix', 'suffix', 'remove'] as const) {
      for (const target of ['file', 'directory', 'both'] as const) {
        for (const mode of ['glob', 'regex', 'exact', 'contains'] as const) {
          expect(ruleHelp(key, target, mode)).not.toBeNull();
        }
      }
    }
    expect(ruleHelp('exclude', 'file', 'glob')).toEqual({ description: '阻止匹配的文件被转存', example: '*.tmp → 不转存所有临时文件' });
    expect(ruleHelp(undefined, 'file', 'glob')).toBeNull();
  });

  it.each([
    [{ rule_type: 'exclude', target: 'file', match_mode: 'glob', action: null, description: '临时' }, ' (文件) [通配符] - 临时'],
    [{ rule_type: 'rename', target: 'both', match_mode: 'regex', action: { type: 'replace', replacement: '$1' } },
      ' (两者) → $1 [正则]'],
    [{ rule_type: 'rename', target: 'directory', match_mode: 'exact', action: { type: 'prefix', text: 'p_' } }, ' (目录) 前缀: p_ [精确]'],
    [{ rule_type: 'rename', target: 'file', match_mode: 'contains', action: { type: 'suffix', text: '_s' } }, ' (文件) 后缀: _s [包含]'],
    [{ rule_type: 'rename', target: 'file', match_mode: 'regex', action: { type: 'remove' } }, ' (文件) 删除匹配 [正则]'],
  ])('tag of %j', (fields, text) => {
    expect(ruleTagText({ id: 'r', enabled: true, pattern: 'p', ...fields } as never)).toBe(text);
  });

  it('builds an action only for rename rules, and keeps the edited id', () => {
    const base = { enabled: true, target: 'file', match_mode: 'glob', pattern: '*.png' } as const;
    expect(buildRule({ ...base, rule_type: 'exclude', action_type: 'prefix', action_text: 'x' }, undefined, 42))
      .toEqual({ id: 'rule_42', ...base, rule_type: 'exclude' });
    // Switched from replace to prefix: no replacement is carried.
    const edited = buildRule({ ...base, rule_type: 'rename', action_type: 'prefix', action_text: 'img_',
      action_replacement: 'old', description: '加前缀' }, 'rule_1');
    expect(edited).toEqual({ id: 'rule_1', ...base, rule_type: 'rename', action: { type: 'prefix', text: 'img_' },
      description: '加前缀' });
    expect(dialogValues(edited)).toMatchObject({ action_type: 'prefix', action_text: 'img_', description: '加前缀' });
  });

  it('checks a pattern with the browser\'s engine', () => {
    expect(isValidRegex('^\\d+$')).toBe(true);
    expect(isValidRegex('(')).toBe(false);
  });
});
