// "已选择 n 项", with the hint that confirming without a choice takes the current folder.
export function SelectionLine({ count, hint = true }: { count: number; hint?: boolean }) {
  return (
    <div className="sync-selection-line">
      {`已选择 ${count} 项`}
      {count === 0 && hint && <span className="sync-muted">（可选择下方文件夹，或直接确定选择当前路径）</span>}
    </div>
  );
}
