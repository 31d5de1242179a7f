// @vitest-environment jsdom
import { renderHook, cleanup } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { BatchOperationsProvider, useBatchOperations } from './BatchOperationsProvider';

afterEach(() => cleanup());

describe('BatchOperationsProvider', () => {
  it('starts with empty forms and one empty replace rule', () => {
    const { result } = renderHook(() => useBatchOperations(), { wrapper: BatchOperationsProvider });
    const v = result.current;
    expect([v.copySourceFiles, v.copyFileTypes, v.copyTargetDirs]).toEqual([[], '', []]);
    expect([v.moveSourceFiles, v.moveFileTypes, v.moveTargetDir]).toEqual([[], '', '']);
    expect([v.renameSourceFiles, v.renameRecursive, v.renameTargetType]).toEqual([[], false, 'all']);
    expect(v.renameRules).toEqual([{ rule_type: 'replace', pattern: '', replacement: '' }]);
  });

  it('throws its own text when used outside the provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => renderHook(() => useBatchOperations())).toThrow('useBatchOperations must be used within BatchOperationsProvider');
  });
});
