import { describe, expect, it } from 'vitest';
import { isScrolledToEnd, parseDisclaimerContent } from './disclaimerContent';

describe('parseDisclaimerContent', () => {
  it('reads the line format', () => {
    const cases: Array<[string, ReturnType<typeof parseDisclaimerContent>]> = [
      ['1. one\n- two\n* three', [{ kind: 'list', items: ['one', 'two', 'three'] }]],
      ['- a\n\n- b', [{ kind: 'list', items: ['a'] }, { kind: 'list', items: ['b'] }]],
      ['## A\n### B', [{ kind: 'heading', text: 'A' }, { kind: 'heading', text: 'B' }]],
      ['# not a heading', [{ kind: 'paragraph', text: '# not a heading' }]],
      ['  **bold** stays  ', [{ kind: 'paragraph', text: '**bold** stays' }]],
      ['- a\ntext\n- b', [{ kind: 'list', items: ['a'] }, { kind: 'paragraph', text: 'text' }, { kind: 'list', items: ['b'] }]],
      ['12.x not a list\n12. item', [{ kind: 'paragraph', text: '12.x not a list' }, { kind: 'list', items: ['item'] }]],
      ['<b>x</b>', [{ kind: 'paragraph', text: '<b>x</b>' }]],
      ['', []],
    ];
    for (const [content, blocks] of cases) expect(parseDisclaimerContent(content), content).toEqual(blocks);
  });

  it('counts the last 50 px as read', () => {
    expect(isScrolledToEnd({ scrollHeight: 1000, scrollTop: 550, clientHeight: 400 })).toBe(true);
    expect(isScrolledToEnd({ scrollHeight: 1000, scrollTop: 549, clientHeight: 400 })).toBe(false);
    expect(isScrolledToEnd({ scrollHeight: 300, scrollTop: 0, clientHeight: 300 })).toBe(true);
  });
});
