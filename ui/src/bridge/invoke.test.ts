import { afterEach, describe, expect, it, vi } from 'vitest';
import { invoke } from './invoke';
import { bridgeState, onBridgeState, SESSION_LOST_TEXT } from './connection';

function answer(status: number, body: string) {
  return vi.fn(async () => new Response(body, { status }));
}

afterEach(() => vi.unstubAllGlobals());

describe('invoke', () => {
  it('posts the arguments as JSON to the command route', async () => {
    const fetchMock = answer(200, '"/data/vextral.db"');
    vi.stubGlobal('fetch', fetchMock);
    await expect(invoke('plugin:sql|select', { db: 'sqlite:x', values: [1] })).resolves.toBe('/data/vextral.db');
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe('/ipc/plugin:sql|select');
    expect(init.method).toBe('POST');
    expect((init.headers as Record<string, string>)['Content-Type']).toBe('application/json');
    expect(init.credentials).toBe('same-origin');
    expect(JSON.parse(init.body as string)).toEqual({ db: 'sqlite:x', values: [1] });
  });

  it('keeps odd command names inside the command route', async () => {
    const fetchMock = answer(200, 'null');
    vi.stubGlobal('fetch', fetchMock);
    await invoke('../events?x=1');
    expect((fetchMock.mock.calls[0] as unknown as [string])[0]).toBe('/ipc/..%2Fevents%3Fx%3D1');
  });

  it.each([
    ['a JSON result', 200, '{"a":1,"b":[2]}', { a: 1, b: [2] }],
    ['null', 200, 'null', null],
    ['an empty body', 200, '', null],
  ])('resolves with %s', async (_, status, body, expected) => {
    vi.stubGlobal('fetch', answer(status, body));
    await expect(invoke('x')).resolves.toEqual(expected);
  });

  it.each([
    ["the command's error text", 400, '"需要确认操作"', '需要确认操作'],
    ['the registry refusal unchanged', 404, '"Command Cleanup_logs not found"', 'Command Cleanup_logs not found'],
    ['a refusal of the bridge itself', 403, 'forbidden', 'HTTP 403: forbidden'],
    ['an empty refusal', 405, '', 'HTTP 405'],
    ['an error that is JSON but no text', 500, '{"e":1}', 'HTTP 500: {"e":1}'],
  ])('rejects with %s as a string', async (_, status, body, expected) => {
    vi.stubGlobal('fetch', answer(status, body));
    await expect(invoke('x')).rejects.toBe(expected);
  });

  it('rejects with a text when the back end cannot be reached', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
    await expect(invoke('x')).rejects.toBe('无法连接后端: Failed to fetch');
  });

  it('shows an argument refusal of the bridge as a Chinese sentence', async () => {
    vi.stubGlobal('fetch', answer(400,
      '"invalid args `config` for command `save_rate_limit_config`: invalid type: floating point `1.5`, expected u64"'));
    await expect(invoke('save_rate_limit_config')).rejects.toBe('参数 config 有误：类型不对（收到小数 1.5，应为非负整数）');
  });

  it('tells the page when the back end is gone, and when it came back under a new session', async () => {
    vi.stubGlobal('fetch', answer(200, 'null'));
    await invoke('x');
    const states: string[] = [];
    onBridgeState((state) => states.push(state));
    vi.stubGlobal('fetch', vi.fn(async () => { throw new TypeError('Failed to fetch'); }));
    await expect(invoke('x')).rejects.toMatch(/^无法连接后端/);
    expect(bridgeState()).toBe('unreachable');
    vi.stubGlobal('fetch', answer(401, '"拒绝访问"'));
    await expect(invoke('auth_login')).rejects.toBe(SESSION_LOST_TEXT);
    // Nothing answers for this page again.
    vi.stubGlobal('fetch', answer(200, 'null'));
    await invoke('x');
    expect(states).toEqual(['unreachable', 'session-lost']);
  });

  it('rejects when a success carries no JSON', async () => {
    vi.stubGlobal('fetch', answer(200, '<html>'));
    await expect(invoke('get_db_path')).rejects.toBe('后端返回了无效的 JSON (get_db_path)');
  });
});
