// The dialog that adds or edits one rule, with the help for the chosen
// combination of action, target and mode.
import { useEffect } from 'react';
import { Alert, Form, Input, Modal, Radio, Select, Switch, Tooltip } from 'antd';
import { QuestionCircleOutlined } from '@ant-design/icons';
import {
  ACTION_LABELS, actionOptionNote, buildRule, CHOICE_HELP, dialogValues, EMPTY_RULE_VALUES, isValidRegex, MODE_LABELS,
  MODE_NOTES, REGEX_REPLACE_TIP, RULE_TYPE_LABELS, ruleHelp, TARGET_LABELS, type HelpKey, type RenameActionType,
  type RuleDialogValues,
} from './ruleTexts';
import type { SyncRule } from './types';

function ChoiceHelp({ lines }: { lines: readonly (readonly string[])[] }) {
  return (
    <Tooltip title={lines.map(([label, text, examples]) => (
      <div key={label}>{`${label}${text}`}{examples ? `（例：${examples}）` : ''}</div>
    ))}>
      <QuestionCircleOutlined className="sync-help-icon" />
    </Tooltip>
  );
}

// The longest form (a rename with a regex replacement) is taller than a small
// window: the body scrolls so that the title and 取消/确定 stay in view.
const RULE_BODY_MAX_HEIGHT = 'calc(100vh - 200px)';

const options = <T extends string>(labels: Record<T, string>) =>
  (Object.keys(labels) as T[]).map((value) => ({ value, label: labels[value] }));

export function SyncRuleModal({ open, rule, onOk, onCancel }: {
  open: boolean; rule: SyncRule | null; onOk: (rule: SyncRule) => void; onCancel: () => void;
}) {
  const [form] = Form.useForm<RuleDialogValues>();
  useEffect(() => {
    if (!open) return;
    form.resetFields();
    form.setFieldsValue(rule ? dialogValues(rule) : EMPTY_RULE_VALUES);
  }, [open, rule, form]);

  const ruleType = Form.useWatch('rule_type', form) ?? EMPTY_RULE_VALUES.rule_type;
  const target = Form.useWatch('target', form) ?? EMPTY_RULE_VALUES.target;
  const mode = Form.useWatch('match_mode', form) ?? EMPTY_RULE_VALUES.match_mode;
  const actionType = Form.useWatch('action_type', form) as RenameActionType | undefined;
  const helpKey: HelpKey | undefined = ruleType === 'rename' ? actionType : ruleType;
  const help = ruleHelp(helpKey, target, mode);

  const save = async () => {
    try {
      const values = await form.validateFields();
      onOk(buildRule({ ...EMPTY_RULE_VALUES, ...values }, rule?.id));
      form.resetFields();
    } catch (error) {
      console.log('规则校验失败:', error);
    }
  };

  return (
    <Modal open={open} title={rule ? '编辑规则' : '添加规则'} width={600} okText="确定" cancelText="取消" onOk={save}
      onCancel={onCancel} forceRender centered className="sync-rule-modal"
      styles={{ body: { maxHeight: RULE_BODY_MAX_HEIGHT, overflowY: 'auto', overflowX: 'hidden' } }}>
      <Form form={form} layout="vertical" initialValues={EMPTY_RULE_VALUES}>
        <Form.Item name="rule_type" label={<span>规则类型 <ChoiceHelp lines={CHOICE_HELP.ruleType} /></span>}
          rules={[{ required: true, message: '请选择规则类型' }]}>
          <Radio.Group optionType="button" options={options(RULE_TYPE_LABELS)} />
        </Form.Item>
        <Form.Item name="target" label={<span>应用目标 <ChoiceHelp lines={CHOICE_HELP.target} /></span>}
          rules={[{ required: true, message: '请选择应用目标' }]}>
          <Radio.Group optionType="button" options={options(TARGET_LABELS)} />
        </Form.Item>
        <Form.Item name="match_mode" label={<span>匹配模式 <ChoiceHelp lines={CHOICE_HELP.mode} /></span>}
          rules={[{ required: true, message: '请选择匹配模式' }]}>
          <Radio.Group optionType="button" options={options(MODE_LABELS)} />
        </Form.Item>
        {help && <Alert type="info" className="sync-rule-help" message={help.description} description={`示例：${help.example}`} />}
        <Form.Item name="pattern" label="匹配模式" extra={MODE_NOTES[mode]} rules={[
          { required: true, message: '请输入匹配模式' },
          { validator: (_, value: string) => (mode !== 'regex' || !value || isValidRegex(value)
            ? Promise.resolve() : Promise.reject(new Error('无效的正则表达式'))) },
        ]}>
          <Input placeholder="输入匹配模式" />
        </Form.Item>
        {ruleType === 'rename' && (
          <>
            <Form.Item name="action_type" label="重命名动作" rules={[{ required: true, message: '请选择重命名动作' }]}>
              <Select options={(Object.keys(ACTION_LABELS) as RenameActionType[]).map((value) => ({
                value,
                title: ACTION_LABELS[value],
                label: (
                  <div>
                    <div>{ACTION_LABELS[value]}</div>
                    <div className="sync-muted sync-option-note">{actionOptionNote(value, mode)}</div>
                  </div>
                ),
              }))} optionLabelProp="title" />
            </Form.Item>
            {actionType === 'replace' && (
              <>
                {mode === 'regex' && <Alert type="info" className="sync-rule-help" message="正则替换提示" description={REGEX_REPLACE_TIP} />}
                <Form.Item name="action_replacement" label="替换为" rules={[{ required: true, message: '请输入替换内容' }]}>
                  <Input placeholder="替换后的内容" />
                </Form.Item>
              </>
            )}
            {(actionType === 'prefix' || actionType === 'suffix') && (
              <Form.Item name="action_text" label={actionType === 'prefix' ? '前缀内容' : '后缀内容'}
                rules={[{ required: true, message: '请输入内容' }]}>
                <Input placeholder={actionType === 'prefix' ? '添加到文件名前面' : '添加到文件名后面（扩展名前）'} />
              </Form.Item>
            )}
          </>
        )}
        <Form.Item name="description" label="规则描述" extra="可选，用于在日志中显示">
          <Input.TextArea rows={2} placeholder="描述此规则的用途" />
        </Form.Item>
        <Form.Item name="enabled" label="启用规则" valuePropName="checked">
          <Switch />
        </Form.Item>
      </Form>
    </Modal>
  );
}
