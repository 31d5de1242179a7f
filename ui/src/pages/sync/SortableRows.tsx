// Table rows that are dragged by their handle cell to a new place in the list.
import { createContext, forwardRef, useCallback, useContext, type CSSProperties, type HTMLAttributes,
  type ReactNode } from 'react';
import { closestCenter, DndContext, KeyboardSensor, PointerSensor, useSensor, useSensors,
  type DragEndEvent } from '@dnd-kit/core';
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from '@dnd-kit/sortable';
import { CSS } from '@dnd-kit/utilities';
import { Tooltip } from 'antd';
import { moveId } from './reorder';

type Handle = Pick<ReturnType<typeof useSortable>, 'setActivatorNodeRef' | 'listeners' | 'attributes'>;
const HandleContext = createContext<Handle | null>(null);

export function DragHandle() {
  const handle = useContext(HandleContext);
  return (
    <Tooltip title="拖动排序">
      <span ref={handle?.setActivatorNodeRef} className="sync-drag-handle" {...handle?.attributes}
        {...handle?.listeners}>⋮⋮</span>
    </Tooltip>
  );
}

// A row of the task table, which draws only the rows in view: its rows are
// blocks, and the table measures each through the ref it hands over.
export const SortableRow = forwardRef<HTMLDivElement, HTMLAttributes<HTMLDivElement> & { 'data-row-key'?: string }>(
  function SortableRow(props, measuredRef) {
    const id = props['data-row-key'] ?? '';
    const { attributes, listeners, setNodeRef, setActivatorNodeRef, transform, transition, isDragging } =
      useSortable({ id });
    const ref = useCallback((node: HTMLDivElement | null) => {
      setNodeRef(node);
      if (typeof measuredRef === 'function') measuredRef(node);
      else if (measuredRef) measuredRef.current = node;
    }, [setNodeRef, measuredRef]);
    // The list is vertical: rows only slide up or down.
    const style: CSSProperties = {
      ...props.style,
      transform: CSS.Translate.toString(transform && { ...transform, x: 0 }),
      transition,
      ...(isDragging ? { position: 'relative', zIndex: 9, background: '#e6f4ff',
        boxShadow: '0 4px 12px rgba(0, 0, 0, 0.15)' } : {}),
    };
    return (
      <HandleContext.Provider value={{ setActivatorNodeRef, listeners, attributes }}>
        <div {...props} ref={ref} style={style} />
      </HandleContext.Provider>
    );
  });

export function SortableRows({ ids, onReorder, children }: {
  ids: string[]; onReorder: (ids: string[]) => void; children: ReactNode;
}) {
  const sensors = useSensors(
    useSensor(PointerSensor, { activationConstraint: { distance: 4 } }),
    useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }),
  );
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    const next = moveId(ids, String(active.id), over ? String(over.id) : null);
    if (next) onReorder(next);
  };
  return (
    <DndContext sensors={sensors} collisionDetection={closestCenter} onDragEnd={onDragEnd}>
      <SortableContext items={ids} strategy={verticalListSortingStrategy}>{children}</SortableContext>
    </DndContext>
  );
}
