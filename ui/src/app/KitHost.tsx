// What the screens drawn without the kit show through it: the notices about
// the program behind the page and the sign-in page's toasts. Loaded once the
// first screen has been drawn (see laterKit.tsx).
import { BackendStatusNotice } from './BackendStatusNotice';
import { DataFolderMoveNotice } from './DataFolderMoveNotice';
import { KitFrame, ToastHolder } from './KitFrame';

export function KitHost() {
  return (
    // The banners take their own row above the window's content, covering none of it.
    <KitFrame style={{ flex: 'none' }}>
      <ToastHolder />
      <BackendStatusNotice />
      <DataFolderMoveNotice />
    </KitFrame>
  );
}
