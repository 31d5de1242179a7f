// Row order after a drag: the dragged row leaves the list and takes the index
// of the row it was dropped on.

export function moveId(ids: string[], dragged: string, droppedOn: string | null | undefined): string[] | null {
  if (!droppedOn || dragged === droppedOn) return null;
  const from = ids.indexOf(dragged);
  const to = ids.indexOf(droppedOn);
  if (from < 0 || to < 0) return null;
  const next = ids.filter((id) => id !== dragged);
  next.splice(to, 0, dragged);
  return next;
}

// The rows in the given order; ids without a row are dropped, rows left out keep their place at the end.
export function applyOrder<T extends { id: string }>(rows: T[], ids: string[]): T[] {
  const byId = new Map(rows.map((row) => [row.id, row]));
  const ordered = ids.flatMap((id) => (byId.has(id) ? [byId.get(id)!] : []));
  const listed = new Set(ids);
  return [...ordered, ...rows.filter((row) => !listed.has(row.id))];
}
