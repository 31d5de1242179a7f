// Opens addresses outside the interface: in the system's browser or mail program
// on the desktop; in headless mode the back end hands the address back and the
// page opens it itself.
import { invoke } from './invoke';

const OPENABLE = new Set(['http:', 'https:', 'mailto:']);

// Links that come from outside (service settings, announcements) open only for web addresses.
export function isWebUrl(url: string): boolean {
  try {
    const { protocol } = new URL(url);
    return protocol === 'http:' || protocol === 'https:';
  } catch {
    return false;
  }
}

interface OpenInPage {
  openInPage: string;
}

function isOpenable(url: string): boolean {
  try {
    return OPENABLE.has(new URL(url).protocol);
  } catch {
    return false;
  }
}

export async function openUrl(url: string): Promise<void> {
  if (!isOpenable(url)) throw `不支持的链接: ${url}`;
  const answer = await invoke<OpenInPage | null>('plugin:opener|open_url', { url });
  const inPage = answer?.openInPage;
  if (typeof inPage === 'string' && isOpenable(inPage)) {
    window.open(inPage, '_blank', 'noopener,noreferrer');
  }
}
