// @vitest-environment jsdom
import { act, cleanup, render, screen } from '@testing-library/react';
import { App } from 'antd';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { stubMatchMedia } from '../testing/antdJsdom';
import { invoke } from '../bridge/invoke';
import { BatchTaskProvider, useRunningBatchTasks } from './BatchTaskProvider';

vi.mock('../bridge/invoke', () => ({ invoke: vi.fn() }));
vi.mock('../bridge/events', () => ({ listen: vi.fn(async () => () => {}) }));

beforeAll(stubMatchMedia);
afterEach(() => { cleanup(); vi.mocked(invoke).mockReset(); });

function Running() {
  return <p data-testid="running">{useRunningBatchTasks().join(',')}</p>;
}

describe('BatchTaskProvider', () => {
  it.each([
    ['a move that ran before the page loaded shows as running at once', ['m1'], 'move'],
    ['no running task shows nothing', [], ''],
  ])('%s', async (_, running, shown) => {
    vi.mocked(invoke).mockImplementation(async (command: string, args?: unknown) => {
      const type = (args as { operationType?: string } | undefined)?.operationType;
      if (command === 'list_batch_tasks') return running;
      if (command === 'get_batch_history_detail') return { operation_type: 'move', created_at: 1_700_000_000 };
      if (command === 'get_latest_batch_task_id') return type === 'move' ? 'm1' : null;
      if (command === 'get_batch_task_logs') return [];
      return null;
    });
    render(<App><BatchTaskProvider><Running /></BatchTaskProvider></App>);
    await act(async () => {});
    expect(screen.getByTestId('running').textContent).toBe(shown);
    const restores = vi.mocked(invoke).mock.calls.filter(([command]) => command === 'get_latest_batch_task_id');
    expect(restores).toHaveLength(running.length);
  });
});
