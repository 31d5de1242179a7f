// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';
import { LogWindow } from './LogWindow';

beforeAll(stubMatchMedia);
afterEach(() => {
  cleanup();
  const laidOut = HTMLElement.prototype as { scrollWidth?: number; clientWidth?: number };
  delete laidOut.scrollWidth;
  delete laidOut.clientWidth;
});

// jsdom lays nothing out: a line's text is as wide as its length says, the box 20 characters wide.
function layOut() {
  Object.defineProperty(HTMLElement.prototype, 'scrollWidth', {
    configurable: true, get(this: HTMLElement) { return (this.textContent ?? '').length; },
  });
  Object.defineProperty(HTMLElement.prototype, 'clientWidth', { configurable: true, get: () => 20 });
}

const lines = (count: number) => Array.from({ length: count }, (_, i) => `第${i + 1}行`);
const drawn = (container: HTMLElement) => [...container.querySelectorAll('.log-window-line')].map((n) => n.textContent);

describe('LogWindow', () => {
  it('draws a window at the end of a long log, and keeps the rest reachable by its height', () => {
    const { container, rerender } = render(<LogWindow lines={lines(20_000)} renderLine={(line) => <span>{line}</span>} />);
    const shown = drawn(container);
    expect(shown.length).toBeLessThan(100);
    expect(shown.at(-1)).toBe('第20000行');
    const inner = container.querySelector('.log-window-lines') as HTMLElement;
    // What is not drawn is spacing of the lines' height: the scroll reaches every line.
    expect(parseInt(inner.style.paddingTop, 10)).toBe((20_000 - shown.length) * 20);

    rerender(<LogWindow lines={lines(20_005)} renderLine={(line) => <span>{line}</span>} />);
    expect(drawn(container).at(-1)).toBe('第20005行');
  });

  it('draws every line of a short log', () => {
    const { container } = render(<LogWindow lines={lines(3)} renderLine={(line) => <span>{line}</span>} />);
    expect(drawn(container)).toEqual(['第1行', '第2行', '第3行']);
  });

  it('shows a line cut at the box\'s edge whole while the pointer rests on it, and only such a line', async () => {
    layOut();
    const long = `[INFO] 目标目录已有同名文件夹，合并: /影视/电视剧 → /备份/影视/电视剧/第一季/很长的名字`;
    const { container } = render(<LogWindow lines={['短行', long]} renderLine={(line) => <span>{line}</span>} />);
    const [short, cut] = [...container.querySelectorAll('.log-window-line')];
    await act(async () => { fireEvent.mouseMove(short.firstChild as HTMLElement); });
    expect(screen.queryByRole('tooltip')).toBeNull();
    await act(async () => { fireEvent.mouseMove(cut.firstChild as HTMLElement); });
    expect((await screen.findByRole('tooltip')).textContent).toBe(long);
    await act(async () => { fireEvent.mouseLeave(container.querySelector('.log-window') as HTMLElement); });
    expect(container.querySelector('.log-window-whole')).toBeNull();
  });

  it('keeps the whole line shown while more lines come after it, and drops it once its place holds another', async () => {
    layOut();
    const long = `[INFO] 复制完成: /影视/电视剧/第一季/很长的名字很长的名字很长的名字.mkv`;
    const logOf = (ls: string[]) => <LogWindow lines={ls} renderLine={(line) => <span>{line}</span>} />;
    const first = ['短行', long];
    const { container, rerender } = render(logOf(first));
    const cut = container.querySelectorAll('.log-window-line')[1];
    await act(async () => { fireEvent.mouseMove(cut.firstChild as HTMLElement); });
    expect((await screen.findByRole('tooltip')).textContent).toBe(long);

    await act(async () => { rerender(logOf([...first, '新行'])); });
    expect(container.querySelector('.log-window-whole')).not.toBeNull();

    await act(async () => { rerender(logOf(['短行', '另一行', '新行'])); });
    expect(container.querySelector('.log-window-whole')).toBeNull();
  });
});
