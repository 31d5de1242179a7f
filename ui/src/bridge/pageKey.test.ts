// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
  window.localStorage.clear();
  window.history.replaceState(null, '', '/');
});

const KEY = 'ab'.repeat(32);
const CODE = 'cd'.repeat(32);

// The bridge as the page meets it: the key for the one code, every call answered.
function bridge(keyAnswer = new Response(JSON.stringify(KEY), { status: 200 })) {
  return vi.fn(async (url: string) => (url.startsWith('/page-key') ? keyAnswer : new Response('null', { status: 200 })));
}

const headersOf = (call: unknown[]) => (call[1] as RequestInit).headers as Record<string, string>;

describe('the page key', () => {
  it('is fetched once with the code of the address, which leaves the address, then kept and sent on every call and on the stream', async () => {
    window.history.replaceState(null, '', `/#handover=${CODE}`);
    const fetchMock = bridge();
    vi.stubGlobal('fetch', fetchMock);
    const { invoke } = await import('./invoke');
    await invoke('get_db_path');
    await invoke('get_db_path');
    expect(window.location.hash).toBe('');
    expect(window.location.href).not.toContain(KEY);
    expect(window.localStorage.getItem('vextral:page-key')).toBe(KEY);
    const keyFetches = fetchMock.mock.calls.filter(([url]) => url.startsWith('/page-key'));
    expect(keyFetches.map(([url]) => url)).toEqual([`/page-key?code=${CODE}`]);
    const calls = fetchMock.mock.calls.filter(([url]) => url.startsWith('/ipc/'));
    expect(calls.map((call) => headersOf(call)['X-Vextral-Key'])).toEqual([KEY, KEY]);

    // A reload (a new page of the same origin, no code) finds it in storage and fetches none.
    vi.resetModules();
    fetchMock.mockClear();
    const { fetchTransport } = await import('./events');
    await fetchTransport(() => {}, new AbortController().signal).catch(() => {});
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/events');
    expect((init.headers as Record<string, string>)['X-Vextral-Key']).toBe(KEY);
    expect(fetchMock.mock.calls.some(([called]) => called.startsWith('/page-key'))).toBe(false);
  });

  it('once known, is sent with a call in the turn that makes it', async () => {
    window.localStorage.setItem('vextral:page-key', KEY);
    const fetchMock = bridge();
    vi.stubGlobal('fetch', fetchMock);
    const { pageKey } = await import('./pageKey');
    const { invoke } = await import('./invoke');
    await pageKey();
    void invoke('window_close');
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual(['/ipc/window_close']);
    expect(headersOf(fetchMock.mock.calls[0])['X-Vextral-Key']).toBe(KEY);
  });

  it.each([
    ['refused', new Response(JSON.stringify('交接码无效或已用过'), { status: 403 })],
    ['answered with no key', new Response('null', { status: 200 })],
  ])('keeps the key it had when the code is %s', async (_, answer) => {
    window.localStorage.setItem('vextral:page-key', KEY);
    window.history.replaceState(null, '', `/#handover=${CODE}`);
    vi.stubGlobal('fetch', bridge(answer));
    const { pageKey } = await import('./pageKey');
    expect(await pageKey()).toBe(KEY);
    expect(window.location.hash).toBe('');
  });

  it.each([
    ['another fragment', '#section'],
    ['a code that is no hex', '#handover=not-a-code'],
    ['no fragment', ''],
  ])('is not fetched for %s, which stays in the address', async (_, hash) => {
    window.history.replaceState(null, '', `/${hash}`);
    const fetchMock = bridge();
    vi.stubGlobal('fetch', fetchMock);
    const { pageKey } = await import('./pageKey');
    expect(await pageKey()).toBe('');
    expect(fetchMock).not.toHaveBeenCalled();
    expect(window.location.hash).toBe(hash);
  });

  it('is empty, and no call fails for it, under the window of the build-time render, which has no address', async () => {
    vi.stubGlobal('window', {});
    const fetchMock = bridge();
    vi.stubGlobal('fetch', fetchMock);
    const { invoke } = await import('./invoke');
    await expect(invoke('get_db_path')).resolves.toBeNull();
    expect(fetchMock.mock.calls.map(([url]) => url)).toEqual(['/ipc/get_db_path']);
    expect(headersOf(fetchMock.mock.calls[0])['X-Vextral-Key']).toBe('');
  });
});
