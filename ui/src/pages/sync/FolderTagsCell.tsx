// The folder column of a task: as many folder tags as fit the cell, then "+n".
import { useEffect, useRef, useState } from 'react';
import { Tag, Tooltip } from 'antd';
import { fitTags, lastSegment, parsePathList } from './folderTags';

// The cell's width, followed as the column resizes.
function useWidth<T extends HTMLElement>(): [React.RefObject<T | null>, number] {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState(0);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    setWidth(element.clientWidth);
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => setWidth(element.clientWidth));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  return [ref, width];
}

export function FolderTagsCell({ selectedDirs }: { selectedDirs: string }) {
  const [ref, width] = useWidth<HTMLDivElement>();
  const paths = parsePathList(selectedDirs) ?? [];
  // As stored: a name that looks percent-encoded is the name the drive has.
  const names = paths.map((path) => lastSegment(path));
  const { shown, tagWidth } = fitTags(width, names.length);
  return (
    <div ref={ref} className="sync-folder-cell">
      {names.length === 0 ? '-' : (
        <Tooltip title={names.join('、')}>
          <span className="sync-folder-tags">
            {names.slice(0, shown).map((name, index) => (
              <Tag key={`${index}-${name}`} color="blue" className="sync-folder-tag" style={{ maxWidth: tagWidth }}>
                {name}
              </Tag>
            ))}
            {shown < names.length && <Tag className="sync-folder-more">+{names.length - shown}</Tag>}
          </span>
        </Tooltip>
      )}
    </div>
  );
}
