// The in-app update's progress as the dialog shows it.
import type { DownloadEvent } from '../bridge/updater';
import { sizeText } from '../common/sizeText';

export interface UpdateProgress {
  percent: number;
  downloaded: number;
  total: number;
  // The new version is in place and the program is restarting into it.
  installed?: boolean;
}

// Why the update did not run, and what the user can do instead: the
// announcement's download page when it has one, else the install hint.
export interface UpdateFailure {
  text: string;
  reason: string | null;
  downloadUrl: string | null;
}

// Only the install made by script/install replaces itself; every other copy
// of the program is updated by installing it that way or by hand.
export const INSTALL_HINT = '用 script/install 安装的程序可在应用内更新；当前程序请重新安装新版本';

export const NO_PROGRESS: UpdateProgress = { percent: 0, downloaded: 0, total: 0 };

// Below 100 % until "Finished"; 0 % while the total is unknown.
export function applyDownloadEvent(progress: UpdateProgress, event: DownloadEvent): UpdateProgress {
  switch (event.event) {
    case 'Started':
      return { percent: 0, downloaded: 0, total: event.data?.contentLength ?? 0 };
    case 'Progress': {
      const downloaded = progress.downloaded + event.data.chunkLength;
      const percent = progress.total > 0 ? Math.min(99, (downloaded / progress.total) * 100) : 0;
      return { percent, downloaded, total: progress.total };
    }
    case 'Finished':
      return { percent: 100, downloaded: progress.downloaded, total: progress.downloaded };
    default:
      return progress;
  }
}

export const formatUpdateSize = (bytes: number): string => sizeText(bytes, 'MB');

export function progressText(progress: UpdateProgress): string {
  if (progress.percent >= 100) return '下载完成，正在安装...';
  const sizes = progress.total > 0 ? `${formatUpdateSize(progress.downloaded)} / ${formatUpdateSize(progress.total)}` : '';
  return `正在下载... ${sizes}`;
}
