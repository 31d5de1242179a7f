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

// The back end's dialect counts 1 = Sunday … 7 = Saturday and refuses 0, which
// is therefore shown as typed, like any item without a number.
const WEEKDAY_NAMES: Record<string, string> = {
  1: '周日', 2: '周一', 3: '周二', 4: '周三', 5: '周四', 6: '周五', 7: '周六',
};

// A day, or a range of days such as "2-6" ("周一至周五").
function weekdayText(item: string): string {
  const [from, to, more] = item.split('-');
  if (to !== undefined && more === undefined && WEEKDAY_NAMES[from] && WEEKDAY_NAMES[to]) {
    return `${WEEKDAY_NAMES[from]}至${WEEKDAY_NAMES[to]}`;
  }
  return WEEKDAY_NAMES[item] ?? item;
}

const every = (field: string) => field === '*' || field === '?';
const pad = (field: string) => field.padStart(2, '0');

export const CRON_INVALID = '表达式无效';

// The back end's dialect: seconds first (five fields take a leading "0"), an
// optional year, English month and weekday names, "?" in the day fields.
const MONTHS = ['jan', 'feb', 'mar', 'apr', 'may', 'jun', 'jul', 'aug', 'sep', 'oct', 'nov', 'dec'];
const DAYS = ['sun', 'mon', 'tue', 'wed', 'thu', 'fri', 'sat'];
const NAMES: Record<string, string[]> = {
  month: [...MONTHS, 'january', 'february', 'march', 'april', 'june', 'july', 'august', 'september', 'october',
    'november', 'december'],
  weekday: [...DAYS, 'tues', 'thurs', 'sunday', 'monday', 'tuesday', 'wednesday', 'thursday', 'friday', 'saturday'],
};
const FIELDS = [
  { min: 0, max: 59 }, { min: 0, max: 59 }, { min: 0, max: 23 }, { min: 1, max: 31, any: true },
  { min: 1, max: 12, names: 'month' }, { min: 1, max: 7, any: true, names: 'weekday' }, { min: 1970, max: 2100 },
];
const MACROS = ['@yearly', '@monthly', '@weekly', '@daily', '@hourly'];

function valueIn(text: string, field: typeof FIELDS[number]): boolean {
  if (/^\d+$/.test(text)) return Number(text) >= field.min && Number(text) <= field.max;
  return field.names !== undefined && NAMES[field.names].includes(text.toLowerCase());
}

function itemIn(item: string, field: typeof FIELDS[number]): boolean {
  if (item === '*' || (item === '?' && field.any)) return true;
  const [base, step, extra] = item.split('/');
  if (extra !== undefined) return false;
  if (step !== undefined && !(/^\d+$/.test(step) && Number(step) >= 1 && Number(step) <= field.max)) return false;
  if (base === '*') return step !== undefined;
  const [from, to, more] = base.split('-');
  if (more !== undefined || !valueIn(from, field)) return false;
  return to === undefined || (valueIn(to, field) && (!/^\d+$/.test(from + to) || Number(from) <= Number(to)));
}

// The fields with seconds first, or null when the scheduler would refuse the expression.
function cronFields(expression: string): string[] | null {
  const fields = expression.trim().split(/\s+/).filter(Boolean);
  const full = fields.length === 5 ? ['0', ...fields] : fields;
  if (full.length < 6 || full.length > 7) return null;
  const valid = full.every((text, i) => text.split(',').every((item) => itemIn(item, FIELDS[i])));
  return valid ? full : null;
}

export function describeCron(expression: string): string {
  if (MACROS.includes(expression.trim())) return expression.trim();
  const fields = cronFields(expression);
  if (!fields) return CRON_INVALID;
  // Seven fields add a trailing year, described only when it is every year.
  if (fields.length === 7 && fields[6] !== '*') return expression;
  const [, minute, hour, day, month, weekday] = fields;
  const plain = (text: string) => /^\d+$/.test(text);
  const everyDay = every(day) && month === '*' && every(weekday);
  // "*/30" and "0/30" both start at minute 0.
  const step = minute.match(/^(?:\*|0)\/(\d+)$/);
  if (step && hour === '*' && everyDay) return `每${step[1]}分钟`;
  if (!plain(minute) || !(plain(hour) || hour === '*')) return expression;
  const time = `${pad(hour)}:${pad(minute)}`;
  if (everyDay) return hour === '*' ? `每小时第${minute}分` : `每天 ${time}`;
  if (hour === '*') return expression;
  if (every(day) && month === '*') {
    const names = weekday.split(',').map((item) => weekdayText(item.trim()));
    return `每${names.join('/')} ${time}`;
  }
  if (month === '*' && every(weekday)) return `每月${day}日 ${time}`;
  return expression;
}
