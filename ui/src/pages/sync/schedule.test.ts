import { describe, expect, it } from 'vitest';
import { describeCron, describeSchedule, nextRunText } from './schedule';

const NOW = 1_700_000_000;

describe('nextRunText', () => {
  it.each([
    ['disabled', { enabled: false, status: 'idle', next_run_at: NOW + 30 }, '-'],
    ['no next run', { enabled: true, status: 'idle', next_run_at: null }, '-'],
    ['running without a next run', { enabled: true, status: 'running', next_run_at: null }, '-'],
    ['running', { enabled: true, status: 'running', next_run_at: NOW + 30 }, '运行中'],
    ['past', { enabled: true, status: 'idle', next_run_at: NOW - 5 }, '即将执行'],
    ['now', { enabled: true, status: 'idle', next_run_at: NOW }, '即将执行'],
    ['59 s', { enabled: true, status: 'idle', next_run_at: NOW + 59 }, '59秒后'],
    ['60 s', { enabled: true, status: 'idle', next_run_at: NOW + 60 }, '1分钟后'],
    ['3599 s', { enabled: true, status: 'idle', next_run_at: NOW + 3599 }, '59分钟后'],
    ['3600 s', { enabled: true, status: 'idle', next_run_at: NOW + 3600 }, '1小时后'],
    ['86399 s', { enabled: true, status: 'idle', next_run_at: NOW + 86399 }, '23小时后'],
    ['2 days', { enabled: true, status: 'stopped', next_run_at: NOW + 2 * 86400 + 5 }, '2天后'],
  ])('%s', (_, task, text) => {
    expect(nextRunText(task, NOW)).toBe(text);
  });
});

describe('describeSchedule', () => {
  it.each([
    [180, '每3分钟'], [600, '每10分钟'], [3600, '每1小时'], [21600, '每6小时'], [86400, '每1天'], [259200, '每3天'],
    [null, '每1小时'], [0, '每1小时'],
  ])('interval %s', (interval_seconds, text) => {
    expect(describeSchedule({ schedule_type: 'interval', interval_seconds, cron_expression: null })).toEqual({ text });
  });

  it('shows a cron expression with its description as the tooltip', () => {
    expect(describeSchedule({ schedule_type: 'cron', interval_seconds: 3600, cron_expression: '0 0 12 * * *' }))
      .toEqual({ text: '0 0 12 * * *', tooltip: '定时: 每天 12:00' });
    expect(describeSchedule({ schedule_type: 'cron', interval_seconds: null, cron_expression: null }).text).toBe('-');
  });
});

describe('describeCron', () => {
  it.each([
    ['0 12 * * *', '每天 12:00'],
    ['  0 12 * * *  ', '每天 12:00'],
    ['15 * * * *', '每小时第15分'],
    ['0 0 9 1 * *', '每月1日 09:00'],
    // 1 = Sunday … 7 = Saturday, as the scheduler counts them.
    ['0 9 * * 1', '每周日 09:00'],
    ['30 8 * * 2,4', '每周一/周三 08:30'],
    ['0 30 8 ? * 7', '每周六 08:30'],
    // A range of days, in the scheduler's count: 1-5 runs Sunday to Thursday.
    ['0 0 9 * * 1-5', '每周日至周四 09:00'],
    ['0 0 9 * * 2-6', '每周一至周五 09:00'],
    ['0 0 9 * * 2-6,1', '每周一至周五/周日 09:00'],
    ['0 0/30 * * * *', '每30分钟'],
    ['0 */30 * * * *', '每30分钟'],
    ['0 5/30 * * * *', '0 5/30 * * * *'],
    ['0 0 9 * * * *', '每天 09:00'],
    ['0 0 9 * * * 2030', '0 0 9 * * * 2030'],
    ['@daily', '@daily'],
    ['0 */5 * * * *', '每5分钟'],
    ['*/10 * * * *', '每10分钟'],
    ['0 0 9-17 * * 2-6', '0 0 9-17 * * 2-6'],
    ['0 0 9-17 * * *', '0 0 9-17 * * *'],
    ['0 0 9 * * 2/2', '0 0 9 * * 2/2'],
    ['0 0 9 L * *', '表达式无效'],
    // What the scheduler refuses is said to be invalid as it is typed.
    ['0 9 * * 0', '表达式无效'],
    ['hello', '表达式无效'],
    ['61 * * * *', '表达式无效'],
    ['0 12 *', '表达式无效'],
    ['0 0 25 * * *', '表达式无效'],
    ['0 0 9 * 13 *', '表达式无效'],
    ['0 0 9 5-1 * *', '表达式无效'],
    ['0 */0 * * * *', '表达式无效'],
    ['0 0 9 * * * 1969', '表达式无效'],
  ])('%s', (expression, text) => {
    expect(describeCron(expression)).toBe(text);
  });

  // Names read as the scheduler reads them, in any case, and are written in
  // Chinese: MON is 2 as 2 is Monday.
  it.each([
    ['0 0 8 ? * MON', '每周一 08:00'],
    ['0 9 * * mon', '每周一 09:00'],
    ['0 0 8 * * Monday', '每周一 08:00'],
    ['0 0 9 ? * MON-FRI', '每周一至周五 09:00'],
    ['0 0 9 ? * mon-6', '每周一至周五 09:00'],
    ['0 0 10 ? * SUN', '每周日 10:00'],
    ['0 0 10 ? * SAT,SUN', '每周六/周日 10:00'],
    ['0 0 10 ? * tues,THURS', '每周二/周四 10:00'],
    ['0 0 10 ? * sunday-saturday', '每周日至周六 10:00'],
    ['0 0 8 * * 1-1', '每周日 08:00'],
    // Months lead, a day of them is a day of the year.
    ['0 0 8 1 JAN *', '每年1月1日 08:00'],
    ['0 0 8 15 december ?', '每年12月15日 08:00'],
    ['0 0 8 1 JAN,JUL *', '每年1月/7月的1日 08:00'],
    ['0 0 8 1 jan-mar *', '每年1月至3月的1日 08:00'],
    ['0 9 * 1 *', '1月每天 09:00'],
    ['0 0 8 ? DEC SAT', '12月每周六 08:00'],
    ['0 0/15 * * FEB *', '2月每15分钟'],
    ['0 30 * * JUN ?', '6月每小时第30分'],
    ['0 0 8 1 */3 *', '0 0 8 1 */3 *'],
    // Both day fields must hold a day for it to run: left as typed.
    ['0 0 8 1 * MON', '0 0 8 1 * MON'],
    // Names the scheduler refuses, and ranges that run backwards.
    ['0 0 8 ? * FRI-MON', '表达式无效'],
    ['0 0 8 1 DEC-JAN *', '表达式无效'],
    ['0 0 8 ? * MONDAYS', '表达式无效'],
    ['0 0 8 JAN * *', '表达式无效'],
    ['0 0 8 ? MON *', '表达式无效'],
  ])('%s', (expression, text) => {
    expect(describeCron(expression)).toBe(text);
  });
});
