// Keyword entry of the advertisement tabs: a button that opens the modal, and
// the keywords as tags.
import { useState, type ReactNode } from 'react';
import { Button, Input, Modal, Tag } from 'antd';
import { addKeywords } from './keywords';

export function KeywordField({ label, help, keywords, onChange, disabled, color, emptyHint }: {
  label: ReactNode; help?: ReactNode; keywords: string[]; onChange: (keywords: string[]) => void; disabled: boolean;
  color: string; emptyHint?: string;
}) {
  const [open, setOpen] = useState(false);
  const remove = (keyword: string) => onChange(keywords.filter((k) => k !== keyword));
  return (
    <>
      <div className="batch-inline-row">
        <span>{label}</span>
        {help}
        <Button size="small" disabled={disabled} onClick={() => setOpen(true)}>添加关键词</Button>
      </div>
      <div className="batch-tags">
        {keywords.length === 0 ? emptyHint && <span className="batch-muted">{emptyHint}</span>
          : keywords.map((keyword) => (
            <Tag key={keyword} color={color} closable={!disabled} onClose={() => remove(keyword)}>{keyword}</Tag>
          ))}
      </div>
      <KeywordModal open={open} onClose={() => setOpen(false)} keywords={keywords} onChange={onChange} color={color} />
    </>
  );
}

// Enter or 添加 adds what is typed and closes the dialog; several keywords at
// once come from pasted lines, since Enter never starts a new line.
export const KEYWORD_PLACEHOLDER = '输入关键词，按回车或点击“添加”；粘贴多行可一次添加多个';

function KeywordModal({ open, onClose, keywords, onChange, color }: {
  open: boolean; onClose: () => void; keywords: string[]; onChange: (keywords: string[]) => void; color: string;
}) {
  const [text, setText] = useState('');
  const close = () => {
    setText('');
    onClose();
  };
  // Nothing typed adds nothing and leaves the dialog as it is.
  const add = () => {
    if (text.trim() === '') return;
    onChange(addKeywords(keywords, text));
    close();
  };
  return (
    <Modal title="添加关键词" open={open} width={400} okText="添加" onOk={add} onCancel={close}
      cancelButtonProps={{ style: { display: 'none' } }} destroyOnHidden>
      <Input.TextArea value={text} placeholder={KEYWORD_PLACEHOLDER} autoSize={{ minRows: 2, maxRows: 6 }}
        onChange={(e) => setText(e.target.value)}
        onPressEnter={(e) => {
          e.preventDefault();
          add();
        }} />
      {keywords.length > 0 && (
        <div style={{ marginTop: 12 }}>
          <div className="batch-muted">已添加关键词：</div>
          <div className="batch-tags">
            {keywords.map((keyword) => (
              <Tag key={keyword} color={color} closable
                onClose={() => onChange(keywords.filter((k) => k !== keyword))}>{keyword}</Tag>
            ))}
          </div>
        </div>
      )}
    </Modal>
  );
}
