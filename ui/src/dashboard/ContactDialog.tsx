import { App, Modal, Typography } from 'antd';
import { Copy, Mail, MessageCircle } from 'lucide-react';
import { copyText } from '../common/clipboard';
import { isWebUrl, openUrl } from '../bridge';
import type { PublicConfig } from './usePublicConfig';

const row = { display: 'flex', alignItems: 'center', gap: 8 } as const;

function CopyButton({ text, done }: { text: string; done: string }) {
  const { message } = App.useApp();
  return (
    <Copy
      size={14}
      role="button"
      aria-label="复制"
      style={{ cursor: 'pointer', color: 'var(--color-text-secondary)' }}
      onClick={() => {
        void copyText(text).then((copied) => (copied ? message.success(done) : message.error('复制失败')));
      }}
    />
  );
}

// Everything here comes from the service's settings: shown as text, and opened
// only when it is a mail address or a web link.
export function ContactDialog({ config, onClose }: { config: PublicConfig; onClose: () => void }) {
  const url = config.contact_url;
  const qr = config.contact_wechat_qr;
  return (
    <Modal open width={400} footer={null} destroyOnHidden onCancel={onClose} title={config.contact_title || '联系我们'}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        {config.contact_description && <Typography.Paragraph style={{ margin: 0 }}>{config.contact_description}</Typography.Paragraph>}
        {config.contact_email && (
          <div style={row}>
            <Mail size={14} />
            <Typography.Link onClick={() => openUrl(`mailto:${config.contact_email}`).catch(() => undefined)}>
              {config.contact_email}
            </Typography.Link>
          </div>
        )}
        {config.contact_wechat && (
          <div style={row}>
            <MessageCircle size={14} data-testid="wechat-icon" />
            <span>微信: {config.contact_wechat}</span>
            <CopyButton text={config.contact_wechat} done="微信号已复制" />
          </div>
        )}
        {qr && isWebUrl(qr) && (
          <div style={{ textAlign: 'center' }}>
            <img src={qr} alt="微信二维码" style={{ maxWidth: 180 }} referrerPolicy="no-referrer" />
          </div>
        )}
        {config.contact_qq && (
          <div style={row}>
            <span>QQ群: {config.contact_qq}</span>
            <CopyButton text={config.contact_qq} done="QQ群号已复制" />
          </div>
        )}
        {url && url !== '#' && isWebUrl(url) && (
          <div style={{ textAlign: 'center' }}>
            <Typography.Link onClick={() => openUrl(url).catch(() => undefined)}>了解更多 →</Typography.Link>
          </div>
        )}
      </div>
    </Modal>
  );
}
