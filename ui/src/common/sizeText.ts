// Sizes as people write them: whole bytes, and a larger unit with at most two
// decimals and no trailing zeros ("10 B", "1.5 KB", "10.96 GB", "100 GB").
const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

export type SizeUnit = typeof UNITS[number];

// `largest`: sizes past it stay in it ("2048 GB" where GB is the largest).
export function sizeText(bytes: number, largest: SizeUnit = 'TB'): string {
  if (!Number.isFinite(bytes) || bytes === 0) return '0 B';
  const power = Math.floor(Math.log(Math.abs(bytes)) / Math.log(1024));
  const index = Math.min(Math.max(power, 0), UNITS.indexOf(largest));
  // Number() drops the zeros toFixed leaves: 1.50 → 1.5, 100.00 → 100.
  return `${Number((bytes / 1024 ** index).toFixed(2))} ${UNITS[index]}`;
}
