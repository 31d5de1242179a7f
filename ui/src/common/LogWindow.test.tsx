// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { LogWindow } from './LogWindow';

afterEach(cleanup);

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
});
