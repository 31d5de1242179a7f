import { formatSize } from './formatSize';
import { RING_CIRCUMFERENCE, RING_RADIUS, ringArcs } from './storageSegments';
import type { StorageInfo } from './types';

export function StorageRing({ info }: { info: StorageInfo }) {
  return (
    <div style={{ position: 'relative', width: 120, height: 120, flexShrink: 0 }}>
      <svg width={120} height={120} viewBox="0 0 120 120" data-testid="storage-ring">
        <circle cx={60} cy={60} r={RING_RADIUS} fill="none" stroke="var(--color-border)" strokeWidth={10} />
        {/* Arcs start at the top and run clockwise. */}
        <g transform="rotate(-90 60 60)">
          {ringArcs(info).filter((arc) => arc.length > 0).map((arc) => (
            <circle
              key={arc.label}
              cx={60}
              cy={60}
              r={RING_RADIUS}
              fill="none"
              stroke={arc.color}
              strokeWidth={10}
              strokeLinecap="round"
              strokeDasharray={`${arc.length} ${RING_CIRCUMFERENCE}`}
              strokeDashoffset={-arc.start}
            />
          ))}
        </g>
      </svg>
      <div
        style={{
          position: 'absolute',
          inset: 0,
          display: 'flex',
          flexDirection: 'column',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <span style={{ fontWeight: 700, fontSize: 16 }} data-testid="storage-total">
          {formatSize(info.total_size)}
        </span>
        <span style={{ fontSize: 12, color: 'var(--color-text-muted)' }}>总占用</span>
      </div>
    </div>
  );
}
