// Texts of a task's schedule: the countdown to its next run, the interval or
// cron column, and the plain-language reading of a cron expression.
import type { BaiduSyncTask } from './types';

type ScheduleFields = Pick<BaiduSyncTask, 'enabled' | 'status' | 'next_run_at'>;

export function nextRunText(task: ScheduleFields, nowSeconds: number): string {
  if (!task.enabled || task.next_run_at == null) return '-';
  if (task.status === 'running') return '运行中';
  const s = task.next_run_at - nowSeconds;
  if (s <= 0) return '即将执行';
  if (s < 60) return `${s}秒后`;
  if (s < 3600) return `${Math.floor(s / 60)}分钟后`;
  if (s < 86400) return `${Math.floor(s / 3600)}小时后`;
  return `${Math.floor(s / 86400)}天后`;
}

export const DEFAULT_INTERVAL_SECONDS = 3600;

export function intervalText(seconds: number | null | undefined): string {
  const t = seconds || DEFAULT_INTERVAL_SECONDS;
  if (t < 3600) return `每${Math.floor(t / 60)}分钟`;
  if (t < 86400) return `每${Math.floor(t / 3600)}小时`;
  return `每${Math.floor(t / 86400)}天`;
}

export interface ScheduleText {
  text: string;
  // Set for cron schedules: "定时: " and the description.
  tooltip?: string;
}

export function describeSchedule(task: Pick<BaiduSyncTask, 'schedule_type' | 'interval_seconds' | 'cron_expression'>):
  ScheduleText {
  if (task.schedule_type === 'cron') {
    const expression = task.cron_expression ?? '';
    return { text: expression || '-', tooltip: `定时: ${describeCron(expression)}` };
  }
  return { text: intervalText(task.interval_seconds) };
}

const every = (field: string) => field === '*' || field === '?';
const pad = (field: string) => field.padStart(2, '0');

export const CRON_INVALID = '表达式无效';

// Under the cron field: the scheduler counts the days of the week from Sunday,
// so "1-5" is Sunday to Thursday, not Monday to Friday.
export const CRON_WEEKDAY_HINT = '周几：1=周日 … 7=周六，或 MON–SUN';

// The back end's dialect: seconds first (five fields take a leading "0"), an
// optional year, English month and weekday names in any case, "?" in the day
// fields; days of the week count 1 = Sunday … 7 = Saturday and 0 is refused.
const MONTH_VALUES: Record<string, number> = {
  jan: 1, feb: 2, mar: 3, apr: 4, may: 5, jun: 6, jul: 7, aug: 8, sep: 9, oct: 10, nov: 11, dec: 12,
  january: 1, february: 2, march: 3, april: 4, june: 6, july: 7, august: 8, september: 9, october: 10,
  november: 11, december: 12,
};
const WEEKDAY_VALUES: Record<string, number> = {
  sun: 1, mon: 2, tue: 3, wed: 4, thu: 5, fri: 6, sat: 7, tues: 3, thurs: 5,
  sunday: 1, monday: 2, tuesday: 3, wednesday: 4, thursday: 5, friday: 6, saturday: 7,
};
const WEEKDAY_NAMES = ['周日', '周一', '周二', '周三', '周四', '周五', '周六'];

interface Field { min: number; max: number; any?: boolean; names?: Record<string, number> }
const FIELDS: Field[] = [
  { min: 0, max: 59 }, { min: 0, max: 59 }, { min: 0, max: 23 }, { min: 1, max: 31, any: true },
  { min: 1, max: 12, names: MONTH_VALUES }, { min: 1, max: 7, any: true, names: WEEKDAY_VALUES }, { min: 1970, max: 2100 },
];
const [, , , , MONTH, WEEKDAY] = FIELDS;
const MACROS = ['@yearly', '@monthly', '@weekly', '@daily', '@hourly'];

// A number or a name of the field, as the scheduler reads it; null when it refuses it.
function valueOf(text: string, field: Field): number | null {
  if (/^\d+$/.test(text)) {
    const value = Number(text);
    return value >= field.min && value <= field.max ? value : null;
  }
  return field.names?.[text.toLowerCase()] ?? null;
}

function itemIn(item: string, field: Field): boolean {
  if (item === '*' || (item === '?' && field.any)) return true;
  const [base, step, extra] = item.split('/');
  if (extra !== undefined) return false;
  if (step !== undefined && !(/^\d+$/.test(step) && Number(step) >= 1 && Number(step) <= field.max)) return false;
  if (base === '*') return step !== undefined;
  const [from, to, more] = base.split('-');
  if (more !== undefined) return false;
  const first = valueOf(from, field);
  if (first === null) return false;
  if (to === undefined) return true;
  const last = valueOf(to, field);
  // No wrap-around: "fri-mon" is refused as "6-2" is.
  return last !== null && first <= last;
}

// The fields with seconds first, or null when the scheduler would refuse the expression.
function cronFields(expression: string): string[] | null {
  const fields = expression.trim().split(/\s+/).filter(Boolean);
  const full = fields.length === 5 ? ['0', ...fields] : fields;
  if (full.length < 6 || full.length > 7) return null;
  const valid = full.every((text, i) => text.split(',').every((item) => itemIn(item, FIELDS[i])));
  return valid ? full : null;
}

// A list of values and ranges in words ("周一至周五/周日", "1月/7月"), names
// and numbers alike; null for a field with steps, which is left as typed.
function listText(text: string, field: Field, name: (value: number) => string): string | null {
  const items = text.split(',').map((item) => {
    const [from, to] = item.includes('/') ? [null] : item.split('-').map((end) => valueOf(end, field));
    if (from === null || to === null) return null;
    return to === undefined || to === from ? name(from) : `${name(from)}至${name(to)}`;
  });
  return items.includes(null) ? null : items.join('/');
}

const weekdayName = (value: number) => WEEKDAY_NAMES[value - 1];
const monthName = (value: number) => `${value}月`;

// The plain words for what the scheduler will run; an expression it refuses
// is CRON_INVALID, one these words do not cover is shown as typed.
export function describeCron(expression: string): string {
  if (MACROS.includes(expression.trim())) return expression.trim();
  const fields = cronFields(expression);
  if (!fields) return CRON_INVALID;
  // Seven fields add a trailing year, described only when it is every year.
  if (fields.length === 7 && fields[6] !== '*') return expression;
  const [, minute, hour, day, month, weekday] = fields;
  // Some months only: their names lead ("1月每天 08:00"); a day of them is a day of the year.
  const months = month === '*' ? '' : listText(month, MONTH, monthName);
  if (months === null) return expression;
  const plain = (text: string) => /^\d+$/.test(text);
  const everyDay = every(day) && every(weekday);
  // "*/30" and "0/30" both start at minute 0.
  const step = minute.match(/^(?:\*|0)\/(\d+)$/);
  if (step && hour === '*' && everyDay) return `${months}每${step[1]}分钟`;
  if (!plain(minute) || !(plain(hour) || hour === '*')) return expression;
  const time = `${pad(hour)}:${pad(minute)}`;
  if (everyDay) return hour === '*' ? `${months}每小时第${minute}分` : `${months}每天 ${time}`;
  if (hour === '*') return expression;
  if (every(day)) {
    const days = listText(weekday, WEEKDAY, weekdayName);
    return days === null ? expression : `${months}每${days} ${time}`;
  }
  if (!every(weekday)) return expression;
  if (!months) return `每月${day}日 ${time}`;
  const oneMonth = !/[,-]/.test(month);
  return `每年${months}${oneMonth ? '' : '的'}${day}日 ${time}`;
}
