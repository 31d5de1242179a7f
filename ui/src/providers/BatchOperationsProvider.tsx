// The batch page's forms, kept while other pages are shown.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { FileItem } from '../types/drive';

export interface RenameRule {
  rule_type: string;
  pattern: string;
  replacement?: string;
}

const INITIAL_FORMS = {
  copySourceFiles: [] as FileItem[],
  copyFileTypes: '',
  copyTargetDirs: [] as string[],
  copyConflictAction: 'skip',
  moveSourceFiles: [] as FileItem[],
  moveFileTypes: '',
  moveTargetDir: '',
  moveConflictAction: 'skip',
  renameSourceFiles: [] as FileItem[],
  renameRecursive: false,
  renameTargetType: 'all',
  renameRules: [{ rule_type: 'replace', pattern: '', replacement: '' }] as RenameRule[],
  // bulk sharing and advertisement files
  shareTargetDirs: [] as string[],
  shareRecursiveDirs: false,
  shareRecursiveFiles: false,
  sharePeriod: 7,
  sharePwdMode: 'random' as 'random' | 'custom',
  shareCustomPwd: '',
  cleanKeywords: [] as string[],
  cleanTargetDirs: [] as string[],
  cleanRecursive: false,
  insertAdItems: [] as FileItem[],
  insertTargetDirs: [] as string[],
  insertRecursive: false,
  insertKeywords: [] as string[],
  insertConflictAction: 'skip',
};

type Forms = typeof INITIAL_FORMS;
type Setters = { [K in keyof Forms as `set${Capitalize<K & string>}`]: (value: Forms[K]) => void };

export type BatchOperationsValue = Forms & Setters & {
  // Back to the initial forms; true when anything had been picked or typed.
  resetForms: () => boolean;
  // What the share-link tabs hold (see useKeptState).
  kept: Map<string, unknown>;
};

const BatchOperationsContext = createContext<BatchOperationsValue | null>(null);

export function useBatchOperations(): BatchOperationsValue {
  const value = useContext(BatchOperationsContext);
  if (!value) throw new Error('useBatchOperations must be used within BatchOperationsProvider');
  return value;
}

const setterName = (key: string) => `set${key[0].toUpperCase()}${key.slice(1)}`;

export function BatchOperationsProvider({ children }: { children: ReactNode }) {
  const [forms, setForms] = useState<Forms>(INITIAL_FORMS);
  const formsRef = useRef(forms);
  formsRef.current = forms;

  const setters = useMemo(() => Object.fromEntries(Object.keys(INITIAL_FORMS).map((key) => [
    setterName(key), (value: unknown) => setForms((current) => ({ ...current, [key]: value })),
  ])) as Setters, []);

  const resetForms = useCallback(() => {
    const touched = JSON.stringify(formsRef.current) !== JSON.stringify(INITIAL_FORMS);
    setForms(INITIAL_FORMS);
    return touched;
  }, []);

  const kept = useRef(new Map<string, unknown>()).current;
  const value = useMemo<BatchOperationsValue>(() => ({ ...forms, ...setters, resetForms, kept }), [forms, setters, resetForms, kept]);

  return <BatchOperationsContext.Provider value={value}>{children}</BatchOperationsContext.Provider>;
}

// A tab's state that outlives the batch page being left, for the whole
// signed-in session. The share-link tabs keep their pasted text, links and
// ticked accounts so: none of it belongs to the title bar's account, so it
// stays when that account changes too. Outside the provider, plain state.
export function useKeptState<T>(key: string, initial: T): [T, (next: T | ((current: T) => T)) => void] {
  const kept = useContext(BatchOperationsContext)?.kept;
  const [value, setValue] = useState<T>(() => (kept?.has(key) ? (kept.get(key) as T) : initial));
  useEffect(() => {
    kept?.set(key, value);
  }, [kept, key, value]);
  return [value, setValue];
}
