// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  window.localStorage.clear();
  window.history.replaceState(null, '', '/');
});

const KEY = 'ab'.repeat(32);

describe('the page key', () => {
  it('is taken from the address once, kept in the origin storage and sent on every call and on the stream', async () => {
    window.history.replaceState(null, '', `/#vextral-key=${KEY}`);
    const fetchMock = vi.fn(async () => new Response('null', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const { invoke } = await import('./invoke');
    await invoke('get_db_path');
    expect(window.location.hash).toBe('');
    expect(window.localStorage.getItem('vextral:page-key')).toBe(KEY);
    const [, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect((init.headers as Record<string, string>)['X-Vextral-Key']).toBe(KEY);

    // A reload (a new page of the same origin) finds it in storage.
    vi.resetModules();
    const { fetchTransport } = await import('./events');
    fetchMock.mockClear();
    await fetchTransport(() => {}, new AbortController().signal).catch(() => {});
    const [url, streamInit] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/events');
    expect((streamInit.headers as Record<string, string>)['X-Vextral-Key']).toBe(KEY);
  });

  it.each([
    ['another fragment', '#section'],
    ['a key that is no hex', '#vextral-key=not-a-key'],
    ['no fragment', ''],
  ])('is not taken from %s, which stays in the address', async (_, hash) => {
    window.history.replaceState(null, '', `/${hash}`);
    const { pageKey } = await import('./pageKey');
    expect(pageKey()).toBe('');
    expect(window.location.hash).toBe(hash);
  });

  it('is empty, and no call fails for it, under the window of the build-time render, which has no address', async () => {
    vi.stubGlobal('window', {});
    const fetchMock = vi.fn(async () => new Response('null', { status: 200 }));
    vi.stubGlobal('fetch', fetchMock);
    const { invoke } = await import('./invoke');
    await expect(invoke('get_db_path')).resolves.toBeNull();
    const [, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect((init.headers as Record<string, string>)['X-Vextral-Key']).toBe('');
  });
});
