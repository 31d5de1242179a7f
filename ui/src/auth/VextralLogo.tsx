// The product's logo on the sign-in page: two rings in a blue-violet-orange
// sweep, a blue and an orange node on opposite sides, and a small diamond in a
// ring at the centre. The same drawing serves every size.
import { useId } from 'react';

export function VextralLogo({ size }: { size: number }) {
  const id = useId().replace(/:/g, '');
  const sweep = `${id}-sweep`;
  const core = `${id}-core`;
  return (
    <svg width={size} height={size} viewBox="0 0 70 70" fill="none" role="img" aria-label="Vextral" data-testid="vextral-logo">
      <defs>
        <linearGradient id={sweep} x1="0" y1="0" x2="70" y2="70" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#3b82f6" />
          <stop offset="0.5" stopColor="#7c3aed" stopOpacity="0.6" />
          <stop offset="1" stopColor="#f97316" />
        </linearGradient>
        <linearGradient id={core} x1="30" y1="35" x2="40" y2="35" gradientUnits="userSpaceOnUse">
          <stop offset="0" stopColor="#3b82f6" />
          <stop offset="1" stopColor="#f97316" />
        </linearGradient>
      </defs>
      <circle cx="35" cy="35" r="28" stroke={`url(#${sweep})`} strokeWidth="3.5" />
      <circle cx="35" cy="35" r="18" stroke={`url(#${sweep})`} strokeWidth="1.5" opacity="0.3" />
      <circle cx="14" cy="16" r="7" fill="#3b82f6" />
      <circle cx="14" cy="16" r="3" fill="#fff" />
      <circle cx="56" cy="54" r="7" fill="#f97316" />
      <circle cx="56" cy="54" r="3" fill="#fff" />
      <path d="M31 35 L35 31 L39 35 L35 39 Z" fill={`url(#${core})`} />
      <circle cx="35" cy="35" r="5" stroke={`url(#${core})`} strokeWidth="1.5" />
    </svg>
  );
}
