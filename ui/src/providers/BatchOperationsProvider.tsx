// The batch page's copy, move and rename forms, kept while other pages are shown.
import { createContext, useContext, useMemo, useState, type ReactNode } from 'react';
import type { FileItem } from '../types/drive';

export interface RenameRule {
  rule_type: string;
  pattern: string;
  replacement?: string;
}

export interface BatchOperationsValue {
  copySourceFiles: FileItem[];
  setCopySourceFiles: (files: FileItem[]) => void;
  copyFileTypes: string;
  setCopyFileTypes: (types: string) => void;
  copyTargetDirs: string[];
  setCopyTargetDirs: (dirs: string[]) => void;
  moveSourceFiles: FileItem[];
  setMoveSourceFiles: (files: FileItem[]) => void;
  moveFileTypes: string;
  setMoveFileTypes: (types: string) => void;
  moveTargetDir: string;
  setMoveTargetDir: (dir: string) => void;
  renameSourceFiles: FileItem[];
  setRenameSourceFiles: (files: FileItem[]) => void;
  renameRecursive: boolean;
  setRenameRecursive: (recursive: boolean) => void;
  renameTargetType: string;
  setRenameTargetType: (type: string) => void;
  renameRules: RenameRule[];
  setRenameRules: (rules: RenameRule[]) => void;
}

const BatchOperationsContext = createContext<BatchOperationsValue | null>(null);

export function useBatchOperations(): BatchOperationsValue {
  const value = useContext(BatchOperationsContext);
  if (!value) throw new Error('useBatchOperations must be used within BatchOperationsProvider');
  return value;
}

export function BatchOperationsProvider({ children }: { children: ReactNode }) {
  const [copySourceFiles, setCopySourceFiles] = useState<FileItem[]>([]);
  const [copyFileTypes, setCopyFileTypes] = useState('');
  const [copyTargetDirs, setCopyTargetDirs] = useState<string[]>([]);
  const [moveSourceFiles, setMoveSourceFiles] = useState<FileItem[]>([]);
  const [moveFileTypes, setMoveFileTypes] = useState('');
  const [moveTargetDir, setMoveTargetDir] = useState('');
  const [renameSourceFiles, setRenameSourceFiles] = useState<FileItem[]>([]);
  const [renameRecursive, setRenameRecursive] = useState(false);
  const [renameTargetType, setRenameTargetType] = useState('all');
  const [renameRules, setRenameRules] = useState<RenameRule[]>([{ rule_type: 'replace', pattern: '', replacement: '' }]);

  const value = useMemo<BatchOperationsValue>(
    () => ({
      copySourceFiles, setCopySourceFiles, copyFileTypes, setCopyFileTypes, copyTargetDirs, setCopyTargetDirs,
      moveSourceFiles, setMoveSourceFiles, moveFileTypes, setMoveFileTypes, moveTargetDir, setMoveTargetDir,
      renameSourceFiles, setRenameSourceFiles, renameRecursive, setRenameRecursive, renameTargetType,
      setRenameTargetType, renameRules, setRenameRules,
    }),
    [copySourceFiles, copyFileTypes, copyTargetDirs, moveSourceFiles, moveFileTypes, moveTargetDir,
      renameSourceFiles, renameRecursive, renameTargetType, renameRules],
  );

  return <BatchOperationsContext.Provider value={value}>{children}</BatchOperationsContext.Provider>;
}
