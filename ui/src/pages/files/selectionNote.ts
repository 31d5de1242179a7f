// A folder is listed a page at a time, so the header check box selects only
// what is loaded. Where the folder holds more, the selection says so wherever
// the user decides on it: beside the buttons and in the confirmations.
export interface ListedCount {
  loaded: number;  // entries shown so far
  more: boolean;   // the folder holds entries not loaded yet
}

export function selectionNote(selected: number, listed: ListedCount): string | null {
  if (selected === 0 || !listed.more) return null;
  return `已选择 ${selected} 项（已加载 ${listed.loaded} 项，文件夹中还有未加载的项）`;
}
