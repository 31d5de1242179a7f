// The back end's updater: check() asks the maker service's feed for a newer
// release; downloadAndInstall() installs it, reporting "updater-progress"
// events, after which the program restarts into the new version.
import { listen } from './events';
import { invoke } from './invoke';

export type DownloadEvent =
  | { event: 'Started'; data: { contentLength?: number | null } }
  | { event: 'Progress'; data: { chunkLength: number } }
  | { event: 'Finished'; data?: unknown };

export interface Update {
  version: string;
  notes: string;
  pub_date: string;
  downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void>;
}

interface ReleaseInfo {
  version: string;
  notes: string;
  pub_date: string;
}

// How long the last events may trail the answer: they travel on the event stream.
const TRAILING_EVENTS_MS = 2000;

async function downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
  let finished: () => void = () => undefined;
  const seenFinished = new Promise<void>((resolve) => (finished = resolve));
  const unlisten = await listen<DownloadEvent>('updater-progress', ({ payload }) => {
    onEvent(payload);
    if (payload.event === 'Finished') finished();
  });
  try {
    await invoke<null>('plugin:updater|download_and_install');
    await Promise.race([seenFinished, new Promise((resolve) => setTimeout(resolve, TRAILING_EVENTS_MS))]);
  } finally {
    unlisten();
  }
}

export async function check(): Promise<Update | null> {
  const release = await invoke<ReleaseInfo | null>('plugin:updater|check');
  if (!release) return null;
  return { ...release, downloadAndInstall };
}
