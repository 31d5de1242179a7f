// The rule list of a task, grouped by kind for reading; the list itself keeps
// the order in which rules were added.
import { useState } from 'react';
import { Button, Popconfirm, Tag } from 'antd';
import { DeleteOutlined, EditOutlined, PlusOutlined } from '@ant-design/icons';
import { RULE_GROUPS, ruleTagText } from './ruleTexts';
import { SyncRuleModal } from './SyncRuleModal';
import type { SyncRule } from './types';

export function SyncRulesEditor({ rules, onChange }: { rules: SyncRule[]; onChange: (rules: SyncRule[]) => void }) {
  const [editing, setEditing] = useState<SyncRule | null>(null);
  const [open, setOpen] = useState(false);

  const save = (rule: SyncRule) => {
    const exists = rules.some((r) => r.id === rule.id);
    onChange(exists ? rules.map((r) => (r.id === rule.id ? rule : r)) : [...rules, rule]);
    setOpen(false);
    setEditing(null);
  };
  const toggle = (rule: SyncRule) => onChange(rules.map((r) => (r.id === rule.id ? { ...r, enabled: !r.enabled } : r)));
  const remove = (id: string) => onChange(rules.filter((r) => r.id !== id));

  return (
    <div className="sync-rules">
      <div className="sync-rules-header">
        <span>同步规则</span>
        <Button size="small" icon={<PlusOutlined />} onClick={() => { setEditing(null); setOpen(true); }}>添加规则</Button>
      </div>
      {rules.length === 0 ? <div className="sync-muted">暂无规则</div> : RULE_GROUPS.map((group) => {
        const members = rules.filter((rule) => rule.rule_type === group.type);
        if (members.length === 0) return null;
        return (
          <div key={group.type} className="sync-rule-group">
            <div className="sync-rule-group-title">{`${group.title} (${members.length})`}</div>
            {members.map((rule) => (
              <span key={rule.id} className="sync-rule">
                <Tag color={rule.enabled ? group.color : undefined} className={rule.enabled ? undefined : 'sync-rule-off'}
                  onClick={() => toggle(rule)}>
                  <strong>{rule.pattern}</strong>{ruleTagText(rule)}
                </Tag>
                <Button size="small" type="text" aria-label="编辑规则" icon={<EditOutlined />}
                  onClick={() => { setEditing(rule); setOpen(true); }} />
                <Popconfirm title="确定删除此规则？" okText="确定" cancelText="取消" onConfirm={() => remove(rule.id)}>
                  <Button size="small" type="text" danger aria-label="删除规则" icon={<DeleteOutlined />} />
                </Popconfirm>
              </span>
            ))}
          </div>
        );
      })}
      <SyncRuleModal open={open} rule={editing} onOk={save} onCancel={() => { setOpen(false); setEditing(null); }} />
    </div>
  );
}
