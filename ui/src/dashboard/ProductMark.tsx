export function ProductMark({ size = 22 }: { size?: number }) {
  return <img src="/vextral.svg" width={size} height={size} alt="" draggable={false} />;
}
