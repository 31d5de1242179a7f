import { describe, expect, it, vi } from 'vitest';
import { loadActiveTerms } from './activeTerms';

const term = (type: string) => ({ id: type, type, title: type, content: '', version: '1' });

describe('loadActiveTerms', () => {
  it('asks for the three kinds together and keeps those that answered, in order', async () => {
    const call = vi.fn(async (_: string, args?: Record<string, unknown>) => {
      if (args?.dtype === 'terms') throw '网络错误';
      return term(String(args?.dtype));
    });
    const terms = await loadActiveTerms(call as never);
    expect(call.mock.calls.map((c) => c[1])).toEqual([{ dtype: 'disclaimer' }, { dtype: 'terms' }, { dtype: 'privacy' }]);
    expect(terms.map((t) => t.type)).toEqual(['disclaimer', 'privacy']);
  });

  it('has none when every call fails or answers nothing', async () => {
    const call = vi.fn(async (_: string, args?: Record<string, unknown>) => {
      if (args?.dtype === 'privacy') return null;
      throw 'Command get_active_disclaimer not found';
    });
    await expect(loadActiveTerms(call as never)).resolves.toEqual([]);
  });
});
