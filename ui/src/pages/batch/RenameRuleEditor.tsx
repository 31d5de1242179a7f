import { Button, Input, Select } from 'antd';
import type { RenameRule } from '../../providers/BatchOperationsProvider';

export const RULE_TYPES = [
  { value: 'replace', label: '关键词替换' },
  { value: 'regex', label: '正则表达式' },
  { value: 'prefix', label: '添加前缀' },
  { value: 'suffix', label: '添加后缀' },
  { value: 'remove', label: '删除字符' },
];

const PATTERN_PLACEHOLDERS: Record<string, string> = {
  prefix: '输入前缀内容', suffix: '输入后缀内容', regex: '输入正则表达式', remove: '输入要删除的字符',
};
export const patternPlaceholder = (type: string) => PATTERN_PLACEHOLDERS[type] ?? '输入查找内容';
export const takesReplacement = (type: string) => type === 'replace' || type === 'regex';

export const newRule = (): RenameRule => ({ rule_type: 'replace', pattern: '', replacement: '' });

// Only the edited key changes, so a replacement typed before a change of type stays in the rule.
export function editRule(rules: RenameRule[], index: number, key: keyof RenameRule, value: string): RenameRule[] {
  return rules.map((rule, i) => (i === index ? { ...rule, [key]: value } : rule));
}

// The interface's own check of a pattern; the back end's engine is stricter in
// places, and its refusal is shown under the rule as well (`refusals`).
export function regexProblem(rule: RenameRule): string | null {
  if (rule.rule_type !== 'regex' || rule.pattern.trim() === '') return null;
  try {
    new RegExp(rule.pattern);
    return null;
  } catch {
    return '无效的正则表达式';
  }
}

export function RenameRuleEditor({ rules, onChange, disabled, refusals = {} }: {
  rules: RenameRule[]; onChange: (rules: RenameRule[]) => void; disabled?: boolean;
  refusals?: Record<number, string>;
}) {
  return (
    <div className="rename-rule-editor">
      {rules.map((rule, index) => {
        const problem = regexProblem(rule) ?? refusals[index] ?? null;
        return (
        <div key={index} className="rename-rule-item">
        <div className="rename-rule-row">
          <span>{`规则${index + 1}:`}</span>
          <Select size="small" style={{ width: 140 }} options={RULE_TYPES} value={rule.rule_type} disabled={disabled}
            onChange={(value: string) => onChange(editRule(rules, index, 'rule_type', value))} />
          <Input size="small" placeholder={patternPlaceholder(rule.rule_type)} value={rule.pattern} disabled={disabled}
            status={problem ? 'error' : undefined}
            onChange={(e) => onChange(editRule(rules, index, 'pattern', e.target.value))} />
          {takesReplacement(rule.rule_type) && (
            <Input size="small" placeholder="替换为" value={rule.replacement ?? ''} disabled={disabled}
              onChange={(e) => onChange(editRule(rules, index, 'replacement', e.target.value))} />
          )}
          <Button size="small" danger disabled={disabled}
            onClick={() => onChange(rules.filter((_, i) => i !== index))}>删除</Button>
        </div>
        {problem && <div className="rename-rule-problem" role="alert">{problem}</div>}
        </div>
        );
      })}
      <Button type="dashed" block disabled={disabled} onClick={() => onChange([...rules, newRule()])}>添加规则</Button>
    </div>
  );
}
