// One card per account of a smart-link result: each old link with its new link
// and code, and the rewritten text to copy.
import { App, Avatar, Button, Input, Tag } from 'antd';
import { CopyOutlined, UserOutlined } from '@ant-design/icons';
import { copyText } from '../../../common/clipboard';
import type { LinkMapping, SmartLinkAccountResult } from './types';

// What the copy button of one mapping copies: the new link with its code.
export const mappingCopyText = (m: LinkMapping) => `${m.new_link}?pwd=${m.new_pwd}`;

function MappingRow({ mapping, onCopy }: { mapping: LinkMapping; onCopy: (text: string) => void }) {
  return (
    <div className="batch-inline-row smart-link-mapping">
      <Tag color="blue">{mapping.original_surl}</Tag>
      {mapping.original_pwd && <span>{mapping.original_pwd}</span>}
      <span>→</span>
      {mapping.status === 'success' ? (
        <>
          <span className="smart-link-new">{mapping.new_link}</span>
          <Button size="small" type="text" icon={<CopyOutlined />} aria-label="复制链接"
            onClick={() => onCopy(mappingCopyText(mapping))} />
          {mapping.new_pwd && <Tag color="blue">{mapping.new_pwd}</Tag>}
        </>
      ) : mapping.status === 'unconfirmed' ? (
        <>
          <Tag color="orange">{mapping.error || '未确认'}</Tag>
          {mapping.new_pwd && <Tag color="blue">{mapping.new_pwd}</Tag>}
        </>
      ) : <Tag color={mapping.status === 'skipped' ? 'gold' : 'red'}>{mapping.error || '失败'}</Tag>}
    </div>
  );
}

export function SmartLinkResultCard({ result }: { result: SmartLinkAccountResult }) {
  const { message } = App.useApp();
  const succeeded = result.link_mappings.filter((m) => m.status === 'success').length;
  const total = result.link_mappings.length;
  const unconfirmed = result.link_mappings.filter((m) => m.status === 'unconfirmed').length;
  const copy = async (text: string) => {
    if (await copyText(text)) message.success('已复制到剪贴板');
    else message.error('复制失败');
  };
  // With no link rewritten the text is the one pasted: the copy says so.
  const copyAll = async () => {
    if (succeeded > 0) return copy(result.output_text);
    if (await copyText(result.output_text)) message.warning('已复制到剪贴板，但此账户没有链接转换成功，文案仍是原文');
    else message.error('复制失败');
  };
  return (
    <div className="batch-card smart-link-result">
      <div className="batch-card-header">
        <Avatar size="small" icon={<UserOutlined />} />
        <span className="batch-card-title">{result.username}</span>
        <Tag color={succeeded === total ? 'green' : 'red'}>{`${succeeded} / ${total} 成功`}</Tag>
        {unconfirmed > 0 && <Tag color="orange">{`未确认 ${unconfirmed}`}</Tag>}
      </div>
      <div className="batch-card-body">
        {result.link_mappings.map((mapping, i) => <MappingRow key={i} mapping={mapping} onCopy={copy} />)}
        <div className="batch-inline-row smart-link-output-head">
          <span>输出文案</span>
          <Button size="small" type="link" onClick={() => void copyAll()}>复制全部</Button>
        </div>
        {succeeded === 0 && total > 0 && <div className="smart-link-unchanged">没有链接转换成功，下面是原文</div>}
        <Input.TextArea rows={4} readOnly value={result.output_text} />
      </div>
    </div>
  );
}
