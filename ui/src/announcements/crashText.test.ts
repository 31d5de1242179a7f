import { describe, expect, it } from 'vitest';
import { crashSummaries } from './crashText';

const report = (message: string, location: string) =>
  `=== CRASH REPORT ===\nTimestamp: 2026-12-18 10:00:00\nMessage: ${message}\nLocation: ${location}\nBacktrace:\n  0: 0x7f3a…\n=== END ===\n\n`;

describe('crashSummaries', () => {
  it.each([
    ['one report', report('数据库已损坏', 'src/db/database.cpp:42:7'), [['数据库已损坏', 'src/db/database.cpp:42:7']]],
    ['a message over two lines', report('第一行\n第二行', 'a.cpp:1:1'), [['第一行\n第二行', 'a.cpp:1:1']]],
    ['two reports', report('一', 'a.cpp:1:1') + report('二', 'b.cpp:2:2'), [['一', 'a.cpp:1:1'], ['二', 'b.cpp:2:2']]],
    ['a text of no report', 'random text', []],
    ['a report without its place', '=== CRASH REPORT ===\nMessage: 测试崩溃\n=== END ===\n\n', [['测试崩溃', '']]],
    // A fatal signal's report has no source position to give.
    ['a signal, its place unknown', report('fatal signal SIGSEGV at address 0x737d', '<unknown>:0:0'),
      [['fatal signal SIGSEGV at address 0x737d', '']]],
    ['a place of line 0', report('一', 'a.cpp:0:0'), [['一', '']]],
    ['a place of line 10', report('一', 'a.cpp:10:0'), [['一', 'a.cpp:10:0']]],
  ])('%s', (_, text, expected) => {
    expect(crashSummaries(text)).toEqual(expected.map(([message, location]) => ({ message, location })));
  });
});
