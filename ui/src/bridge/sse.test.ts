import { describe, expect, it } from 'vitest';
import { SseParser, type SseMessage } from './sse';

function parse(chunks: string[]): SseMessage[] {
  const parser = new SseParser();
  const out: SseMessage[] = [];
  for (const chunk of chunks) parser.push(chunk, (m) => out.push(m));
  return out;
}

describe('SseParser', () => {
  it.each([
    ['one named event', ['event: crash-detected\ndata: "boom"\n\n'], [{ event: 'crash-detected', data: '"boom"' }]],
    ['split anywhere', ['eve', 'nt: a\nda', 'ta: 1\n', '\n'], [{ event: 'a', data: '1' }]],
    ['CRLF split between chunks', ['event: a\r', '\ndata: 1\r\n\r', '\n'], [{ event: 'a', data: '1' }]],
    ['bare CR line ends', ['event: a\rdata: 1\r\r'], [{ event: 'a', data: '1' }]],
    ['several data lines', ['data: {"a":\ndata: 1}\n\n'], [{ event: 'message', data: '{"a":\n1}' }]],
    ['comments and unknown fields', [': keep-alive\n\nid: 7\nretry: 5\nevent: b\ndata:x\n\n'], [{ event: 'b', data: 'x' }]],
    ['no data, no event', ['event: a\n\n'], []],
    ['an unfinished event', ['event: a\ndata: 1\n'], []],
    ['the name does not carry over', ['event: a\ndata: 1\n\ndata: 2\n\n'], [{ event: 'a', data: '1' }, { event: 'message', data: '2' }]],
  ])('%s', (_, chunks, expected) => {
    expect(parse(chunks)).toEqual(expected);
  });
});
