// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { TitleBar } from './TitleBar';

vi.mock('./NotificationCenter', () => ({ NotificationCenter: () => null }));
// The selector reads the account store; its own tests cover it.
vi.mock('./AccountSelector', () => ({ AccountSelector: () => null }));

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  delete (window as unknown as { webkit?: unknown }).webkit;
});

function renderTitleBar(contactTagText?: string) {
  const onProviderTab = vi.fn();
  const onContact = vi.fn();
  render(<TitleBar providerTab="baidu" onProviderTab={onProviderTab} contactTagText={contactTagText} onContact={onContact} />);
  return { onProviderTab, onContact };
}

describe('TitleBar', () => {
  it('has no window buttons in a browser tab', () => {
    renderTitleBar();
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
  });

  it('sends the window commands from the desktop shell, without waiting or failing', async () => {
    (window as unknown as { webkit: unknown }).webkit = { messageHandlers: { vextralWindow: {} } };
    const fetchMock = vi.fn(async () => new Response('"no window"', { status: 400 }));
    vi.stubGlobal('fetch', fetchMock);
    renderTitleBar();
    for (const name of ['最小化', '最大化', '关闭']) fireEvent.click(screen.getByRole('button', { name }));
    expect(fetchMock.mock.calls.map((c) => (c as unknown as [string])[0])).toEqual([
      '/ipc/window_minimize',
      '/ipc/window_toggle_maximize',
      '/ipc/window_close',
    ]);
  });

  it('switches the provider tab, and shows the contact tag only when the service names one', () => {
    const { onProviderTab, onContact } = renderTitleBar('联系作者');
    fireEvent.click(screen.getByRole('tab', { name: '夸克网盘' }));
    expect(onProviderTab).toHaveBeenCalledWith('quark');
    fireEvent.click(screen.getByRole('button', { name: '联系作者' }));
    expect(onContact).toHaveBeenCalledOnce();
    cleanup();
    renderTitleBar(undefined);
    expect(screen.queryByRole('button', { name: '联系作者' })).toBeNull();
  });
});
