// Size texts of the drive's listings. The files page and the picker differ on
// purpose: the page shows "-" for an empty file and runs up to TB, the picker
// shows "0 B", whole bytes below 1 KB, and stops at GB.
const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

export function formatFileSize(size: number): string {
  if (!size) return '-';
  const k = Math.min(Math.floor(Math.log(size) / Math.log(1024)), UNITS.length - 1);
  return `${(size / 1024 ** k).toFixed(2)} ${UNITS[k]}`;
}

export function formatPickerSize(size: number): string {
  if (size < 1024) return `${size} B`;
  if (size < 1024 ** 2) return `${(size / 1024).toFixed(2)} KB`;
  if (size < 1024 ** 3) return `${(size / 1024 ** 2).toFixed(2)} MB`;
  return `${(size / 1024 ** 3).toFixed(2)} GB`;
}
