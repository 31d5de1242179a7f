// The batch page's copy, move and rename forms, kept while other pages are shown.
import { createContext, useCallback, useContext, useMemo, useRef, useState, type ReactNode } from 'react';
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
};

type Forms = typeof INITIAL_FORMS;
type Setters = { [K in keyof Forms as `set${Capitalize<K & string>}`]: (value: Forms[K]) => void };

export type BatchOperationsValue = Forms & Setters & {
  // Back to the initial forms; true when anything had been picked or typed.
  resetForms: () => boolean;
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

  const value = useMemo<BatchOperationsValue>(() => ({ ...forms, ...setters, resetForms }), [forms, setters, resetForms]);

  return <BatchOperationsContext.Provider value={value}>{children}</BatchOperationsContext.Provider>;
}
