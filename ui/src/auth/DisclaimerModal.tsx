// Full-window terms dialog: every active term, as plain text, then one acceptance.
import { Button, Modal, Typography } from 'antd';
import type { DisclaimerInfo } from './types';

export interface DisclaimerModalProps {
  disclaimers: DisclaimerInfo[];
  onAccept: () => void;
}

export function DisclaimerModal({ disclaimers, onAccept }: DisclaimerModalProps) {
  return (
    <Modal open closable={false} maskClosable={false} keyboard={false} width={640} footer={null} title="服务条款">
      <div style={{ maxHeight: '60vh', overflowY: 'auto', whiteSpace: 'pre-wrap' }}>
        {disclaimers.map((d) => (
          <section key={String(d.id)} style={{ marginBottom: 16 }}>
            <Typography.Title level={5}>{d.title}</Typography.Title>
            <Typography.Paragraph>{d.content}</Typography.Paragraph>
          </section>
        ))}
      </div>
      <Button type="primary" block onClick={onAccept}>
        同意并继续
      </Button>
    </Modal>
  );
}
