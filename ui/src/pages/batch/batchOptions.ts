// Form values to the argument records of the start commands.
import type { RenameRule } from '../../providers/BatchOperationsProvider';
import type { BatchOptions } from './types';

// A filter text turns on the recursive typed scan; the pieces go as typed.
export function typedOptions(fileTypes: string): BatchOptions {
  if (fileTypes.trim() === '') return { recursive: false, target_type: 'all' };
  return { recursive: true, file_types: fileTypes.split(',').map((piece) => piece.trim()), target_type: 'all' };
}

// Rules with a blank pattern are dropped; the others are sent exactly as edited.
export function effectiveRules(rules: RenameRule[]): RenameRule[] {
  return rules.filter((rule) => rule.pattern.trim() !== '');
}

export function mergeDirs(current: string[], added: string[]): string[] {
  const result = [...current];
  for (const dir of added) if (!result.includes(dir)) result.push(dir);
  return result;
}
