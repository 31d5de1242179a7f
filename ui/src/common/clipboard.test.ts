// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';

const originalClipboard = navigator.clipboard;

function setClipboard(value: unknown) {
  Object.defineProperty(navigator, 'clipboard', { value, configurable: true });
}

afterEach(() => {
  setClipboard(originalClipboard);
  vi.restoreAllMocks();
});

describe('copyText', () => {
  it('uses the asynchronous clipboard when it answers', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    setClipboard({ writeText });
    const exec = vi.fn();
    document.execCommand = exec;
    expect(await copyText('链接 a')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('链接 a');
    expect(exec).not.toHaveBeenCalled();
  });

  it.each([
    ['refused by the clipboard', { writeText: vi.fn().mockRejectedValue(new Error('denied')) }],
    ['without a clipboard', undefined],
  ])('falls back to the selection command when %s', async (_name, clipboard) => {
    setClipboard(clipboard);
    let selected = '';
    document.execCommand = vi.fn(() => {
      selected = document.querySelector('textarea')?.value ?? '';
      return true;
    });
    expect(await copyText('x')).toBe(true);
    expect(selected).toBe('x');
    expect(document.querySelector('textarea')).toBeNull();
  });

  it('says so when nothing can copy', async () => {
    setClipboard(undefined);
    document.execCommand = vi.fn(() => {
      throw new Error('unsupported');
    });
    expect(await copyText('x')).toBe(false);
    document.execCommand = vi.fn(() => false);
    expect(await copyText('x')).toBe(false);
  });
});
