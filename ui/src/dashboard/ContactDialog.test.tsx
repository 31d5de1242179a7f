// @vitest-environment jsdom
import { cleanup, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, describe, expect, it } from 'vitest';
import { ContactDialog } from './ContactDialog';
import type { PublicConfig } from './usePublicConfig';

afterEach(() => cleanup());

function renderDialog(config: PublicConfig) {
  render(
    <App>
      <ContactDialog config={config} onClose={() => undefined} />
    </App>,
  );
}

describe('ContactDialog', () => {
  it('shows only what the service set, its texts as text', async () => {
    renderDialog({ contact_description: '<img src=x onerror=alert(1)>', contact_qq: '123' });
    await screen.findByText('联系我们', undefined, { timeout: 15_000 });
    expect(screen.getByText('<img src=x onerror=alert(1)>')).toBeTruthy();
    expect(document.querySelector('img[src="x"]')).toBeNull();
    expect(screen.getByText('QQ群: 123')).toBeTruthy();
    expect(screen.queryByText(/微信/)).toBeNull();
    expect(screen.queryByText('了解更多 →')).toBeNull();
  });

  it('shows the WeChat line with its chat icon', async () => {
    renderDialog({ contact_wechat: 'vextral-help' });
    await screen.findByText('微信: vextral-help', undefined, { timeout: 15_000 });
    expect(screen.getByText('微信: vextral-help').parentElement?.querySelector('[data-testid="wechat-icon"]')).toBeTruthy();
  });

  it.each([
    ['#', false],
    ['javascript:alert(1)', false],
    ['https://example.com/help', true],
  ])('a contact link %s is offered: %s', async (url, offered) => {
    renderDialog({ contact_title: '帮助', contact_url: url, contact_wechat_qr: url });
    await screen.findByText('帮助', undefined, { timeout: 15_000 });
    expect(screen.queryByText('了解更多 →') !== null).toBe(offered);
    expect(screen.queryByAltText('微信二维码') !== null).toBe(offered);
  });
});
