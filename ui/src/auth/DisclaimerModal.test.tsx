// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge', async (original) => ({
  ...(await original<typeof import('../bridge')>()),
  invoke: vi.fn(),
}));

import { invoke } from '../bridge';
import { DisclaimerModal } from './DisclaimerModal';
import type { DisclaimerInfo } from './types';

const terms: DisclaimerInfo = { id: 1, type: 'terms', title: '协议标题', content: '## 第一条\n<b>条款</b>\n- 甲', version: '1' };
const other: DisclaimerInfo = { id: 2, type: 'notice', title: '其他说明', content: '正文', version: '1' };

function setLayout(scrollHeight: number, clientHeight: number) {
  Object.defineProperty(HTMLElement.prototype, 'scrollHeight', { configurable: true, get: () => scrollHeight });
  Object.defineProperty(HTMLElement.prototype, 'clientHeight', { configurable: true, get: () => clientHeight });
}

afterEach(() => {
  cleanup();
  vi.mocked(invoke).mockReset();
  setLayout(0, 0);
});

describe('DisclaimerModal', () => {
  it('shows each text under its kind label, or its title, as plain text', () => {
    render(<DisclaimerModal disclaimers={[terms, other]} onAccept={() => undefined} />);
    expect(screen.getByText('用户协议')).toBeTruthy();
    expect(screen.getByText('其他说明')).toBeTruthy();
    expect(screen.getByText('<b>条款</b>')).toBeTruthy();
    expect(document.querySelector('b')).toBeNull();
    expect(document.body.style.overflow).toBe('hidden');
  });

  it('keeps the window\'s title bar with its buttons above the terms in the desktop window', () => {
    (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { vextralWindow: {} } };
    try {
      render(<DisclaimerModal disclaimers={[terms]} onAccept={() => undefined} />);
      const bar = document.querySelector('.disclaimer-overlay > .auth-titlebar');
      expect(bar?.hasAttribute('data-window-drag')).toBe(true);
      expect(['最小化', '最大化', '关闭'].map((title) => screen.getByTitle(title).tagName)).toEqual(['BUTTON', 'BUTTON', 'BUTTON']);
    } finally {
      delete (window as unknown as { webkit?: unknown }).webkit;
    }
  });

  it('enables the accept button only once the texts are read to the end', () => {
    setLayout(1000, 300);
    render(<DisclaimerModal disclaimers={[terms]} onAccept={() => undefined} />);
    const button = screen.getByRole('button', { name: '同意并继续' }) as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    const area = document.querySelector('.disclaimer-content') as HTMLDivElement;
    area.scrollTop = 600;
    fireEvent.scroll(area);
    expect(button.disabled).toBe(true);
    area.scrollTop = 650;
    fireEvent.scroll(area);
    expect(button.disabled).toBe(false);
  });

  it('accepts every text in order, ignoring failures, then lets the user in', async () => {
    const calls: unknown[] = [];
    vi.mocked(invoke).mockImplementation(async (name: string, args?: Record<string, unknown>) => {
      calls.push([name, args]);
      if (args?.disclaimerId === 1) throw '网络连接失败，请检查网络或稍后重试';
      return null;
    });
    const onAccept = vi.fn();
    render(<DisclaimerModal disclaimers={[terms, other]} onAccept={onAccept} />);
    act(() => screen.getByRole('button', { name: '同意并继续' }).click());
    await waitFor(() => expect(onAccept).toHaveBeenCalledOnce());
    expect(calls).toEqual([
      ['accept_disclaimer', { disclaimerId: 1 }],
      ['accept_disclaimer', { disclaimerId: 2 }],
    ]);
  });

  it('renders nothing for an empty list', () => {
    const { container } = render(<DisclaimerModal disclaimers={[]} onAccept={() => undefined} />);
    expect(container.innerHTML).toBe('');
  });
});
