// @vitest-environment jsdom
import { cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', async (original) => ({
  ...(await original<typeof import('../bridge')>()),
  openUrl: vi.fn(async () => undefined),
}));

import { openUrl } from '../bridge';
import { SafeMarkdown } from './SafeMarkdown';

afterEach(() => {
  cleanup();
  vi.mocked(openUrl).mockClear();
});

const html = (markdown: string) => render(<SafeMarkdown>{markdown}</SafeMarkdown>).container.innerHTML;

describe('SafeMarkdown', () => {
  it('renders nothing of unsafe input', () => {
    const cases: [string, string, string][] = [
      // markdown, must not appear, must appear
      ['<img src=x onerror="alert(1)">', 'onerror', ''],
      ['<script>alert(1)</script>\n\n正文', '<script', '正文'],
      ['[点我](javascript:alert(1))', 'javascript:', '点我'],
      ['[数据](data:text/html;base64,PHNjcmlwdD4=)', 'data:', '数据'],
      ['[脚本](vbscript:msgbox)', 'vbscript:', '脚本'],
      ['[本地](file:///etc/passwd)', '<a', '本地'],
      ['![图](http://example.com/a.png)', '<img', '图'],
      ['![图](data:image/png;base64,AAAA)', '<img', '图'],
    ];
    for (const [markdown, absent, present] of cases) {
      const out = html(markdown);
      expect(out, markdown).not.toContain(absent);
      if (present) expect(out, markdown).toContain(present);
      cleanup();
    }
  });

  it('keeps GitHub tables and https images, and opens web links in the browser', () => {
    const out = html('| a | b |\n|---|---|\n| 1 | 2 |\n\n![logo](https://example.com/l.png)');
    expect(out).toContain('<table>');
    expect(out).toContain('src="https://example.com/l.png"');
    cleanup();
    const { getByText } = render(<SafeMarkdown>{'[下载](https://example.com/d)'}</SafeMarkdown>);
    fireEvent.click(getByText('下载'));
    expect(openUrl).toHaveBeenCalledWith('https://example.com/d');
  });
});
