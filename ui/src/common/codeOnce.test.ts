import { describe, expect, it, vi } from 'vitest';
import { codeOnce } from './codeOnce';

const Page = () => null;

describe('codeOnce', () => {
  it('asks for the code once however often it is wanted, and keeps it once come', async () => {
    const importCode = vi.fn(async () => Page);
    const code = codeOnce(importCode);
    expect(code.loaded).toBeNull();
    const [first, second] = await Promise.all([code.load(), code.load()]);
    expect(first).toBe(Page);
    expect(second).toBe(Page);
    expect(code.loaded).toBe(Page);
    await code.load();
    expect(importCode).toHaveBeenCalledTimes(1);
  });

  it('asks again after a failed load', async () => {
    const importCode = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(Page);
    const code = codeOnce(importCode);
    await expect(code.load()).rejects.toThrow('offline');
    expect(code.loaded).toBeNull();
    await expect(code.load()).resolves.toBe(Page);
    expect(importCode).toHaveBeenCalledTimes(2);
  });
});
