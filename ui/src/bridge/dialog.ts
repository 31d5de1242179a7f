// The desktop shell's native folder chooser. Headless mode has none; callers
// fall back to a text field when this rejects.
import { invoke } from './invoke';

export interface FolderDialogOptions {
  title: string;
  defaultPath?: string;
}

// The chosen folder, or null when the user cancelled.
export function pickFolder(options: FolderDialogOptions): Promise<string | null> {
  return invoke<string | null>('plugin:dialog|open', {
    options: { directory: true, multiple: false, title: options.title, defaultPath: options.defaultPath },
  });
}
