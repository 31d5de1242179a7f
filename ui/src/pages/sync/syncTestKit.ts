// Records and a stand-in event stream for the page's component tests.
import type { BaiduAccount } from '../../types/drive';
import type { BaiduSyncTask } from './types';

export const ACCOUNT: BaiduAccount = {
  uk: 1001, username: 'alice', photo: null, bduss: 'BDUSSA', stoken: 'STOKENA', last_login_at: 1, created_at: 1,
  updated_at: 1, is_active: 1,
};

export function makeTask(id: string, fields: Partial<BaiduSyncTask> = {}): BaiduSyncTask {
  return {
    id, name: `任务${id}`, sync_type: 'share', enabled: false, status: 'idle', source_config: '{}',
    source_selected_dirs: '["/分享/电影"]', target_path: '/同步/电影', account_uk: ACCOUNT.uk, schedule_type: 'interval',
    interval_seconds: 3600, cron_expression: null, sync_rules: null, full_sync: false, page_size: 1000,
    transfer_batch_size: 200, max_concurrent_dirs: 5, created_after_days: null, last_run_at: null, next_run_at: null,
    total_runs: 0, total_files_synced: 0, last_execution_status: null, last_error_message: null, sort_order: 0,
    created_at: 1, updated_at: 1, ...fields,
  };
}

type Handler = (event: { event: string; payload: unknown }) => void;

// Handlers by event name, fed by `emit`.
export class EventBus {
  readonly handlers = new Map<string, Set<Handler>>();

  listen = async (name: string, handler: Handler) => {
    if (!this.handlers.has(name)) this.handlers.set(name, new Set());
    this.handlers.get(name)!.add(handler);
    return () => { this.handlers.get(name)?.delete(handler); };
  };

  emit(name: string, payload: unknown) {
    for (const handler of this.handlers.get(name) ?? []) handler({ event: name, payload });
  }

  listening(name: string) {
    return (this.handlers.get(name)?.size ?? 0) > 0;
  }
}
