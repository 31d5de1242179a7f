// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { isWebUrl, openUrl } from './opener';

afterEach(() => vi.unstubAllGlobals());

function backEndAnswering(answer: unknown) {
  const fetchMock = vi.fn(async () => new Response(JSON.stringify(answer), { status: 200 }));
  vi.stubGlobal('fetch', fetchMock);
  return fetchMock;
}

describe('opener', () => {
  it.each([
    ['https://example.com/a', true],
    ['http://127.0.0.1:8080/', true],
    ['javascript:alert(1)', false],
    ['mailto:a@example.com', false],
    ['file:///etc/passwd', false],
    ['/relative', false],
    ['#', false],
  ])('isWebUrl(%s) is %s', (url, expected) => {
    expect(isWebUrl(url)).toBe(expected);
  });

  it('refuses addresses that are neither web nor mail links, without asking the back end', async () => {
    const fetchMock = backEndAnswering(null);
    await expect(openUrl('javascript:alert(1)')).rejects.toBe('不支持的链接: javascript:alert(1)');
    await expect(openUrl('file:///etc/passwd')).rejects.toMatch(/^不支持的链接/);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it('opens the address in the page when the back end has no system opener', async () => {
    backEndAnswering({ openInPage: 'https://example.com/' });
    const open = vi.fn();
    vi.stubGlobal('open', open);
    await openUrl('https://example.com/');
    expect(open).toHaveBeenCalledWith('https://example.com/', '_blank', 'noopener,noreferrer');
  });

  it('leaves the page alone when the system opened the address', async () => {
    const fetchMock = backEndAnswering(null);
    const open = vi.fn();
    vi.stubGlobal('open', open);
    await openUrl('mailto:help@example.com');
    expect(JSON.parse((fetchMock.mock.calls[0] as unknown as [string, RequestInit])[1].body as string)).toEqual({
      url: 'mailto:help@example.com',
    });
    expect(open).not.toHaveBeenCalled();
  });
});
