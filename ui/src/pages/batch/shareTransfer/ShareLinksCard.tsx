// The pasted text, its parse button and the parsed links as closable tags.
import { App, Button, Input, Tag, Tooltip } from 'antd';
import { LinkOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import { countShareLinkMentions, parseBaiduShareLinks, type BaiduShareLink } from '../../../shareLinks/parseBaiduShareLinks';
import { parsedLinksText } from '../../../shareLinks/parsedLinksText';
import { BatchSectionCard } from '../BatchSectionCard';

export function ShareLinksCard({ title, description, placeholder, tooltip, text, onTextChange, links, onLinksChange,
  onParsed, disabled }: {
  title: string; description: string; placeholder: string; tooltip: string; text: string;
  onTextChange: (text: string) => void; links: BaiduShareLink[]; onLinksChange: (links: BaiduShareLink[]) => void;
  onParsed?: () => void; disabled: boolean;
}) {
  const { message } = App.useApp();
  const parse = () => {
    const parsed = parseBaiduShareLinks(text);
    if (parsed.length === 0) {
      // The links of an earlier parse belong to text that is gone: 开始 must not send them.
      onLinksChange([]);
      message.warning('未识别到有效的百度网盘分享链接');
      return;
    }
    onLinksChange(parsed);
    onParsed?.();
    message.success(parsedLinksText(parsed.length, countShareLinkMentions(text)));
  };
  return (
    <BatchSectionCard title={title} description={description} icon={<LinkOutlined />}
      extra={<Tooltip title={tooltip}><QuestionCircleOutlined /></Tooltip>}>
      <Input.TextArea rows={4} value={text} disabled={disabled} placeholder={placeholder}
        onChange={(event) => onTextChange(event.target.value)} />
      <Button size="small" disabled={disabled} onClick={parse}>解析链接</Button>
      {links.length > 0 && (
        <>
          <span>已解析 <strong>{links.length}</strong> 个链接</span>
          <div className="batch-tags">
            {links.map((link) => (
              <Tag key={link.surl} color="blue" closable={!disabled}
                onClose={() => onLinksChange(links.filter((l) => l.surl !== link.surl))}>
                {link.surl}{link.pwd ? ` (提取码: ${link.pwd})` : ''}
              </Tag>
            ))}
          </div>
        </>
      )}
    </BatchSectionCard>
  );
}
