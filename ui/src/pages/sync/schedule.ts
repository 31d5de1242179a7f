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

const every = (field: string) => field === '*' || field === '?';
const pad = (field: string) => field.padStart(2, '0');

export function describeCron(expression: string): string {
  const fields = expression.trim().split(/\s+/).filter(Boolean);
  if (fields.length < 5 || fields.length > 7) return expression;
  // Six fields lead with seconds; seven add a trailing year, described only when it is every year.
  if (fields.length === 7 && fields[6] !== '*') return expression;
  const [minute, hour, day, month, weekday] = fields.length === 5 ? fields : fields.slice(1, 6);
  const time = `${pad(hour)}:${pad(minute)}`;
  if (every(day) && month === '*' && every(weekday)) {
    return hour === '*' ? `每小时第${minute}分` : `每天 ${time}`;
  }
  if (every(day) && month === '*') {
    const names = weekday.split(',').map((item) => WEEKDAY_NAMES[item.trim()] ?? item.trim());
    return `每${names.join('/')} ${time}`;
  }
  if (month === '*' && every(weekday)) return `每月${day}日 ${time}`;
  return expression;
}
