// 文件管理: the folders of the account chosen in the title bar, with folder
// creation, rename, copy, move and delete, each drive task followed to its end.
import { useCallback, useEffect, useState } from 'react';
import { App, Col, Row } from 'antd';
import type { FileItem } from '../../types/drive';
import type { ProviderTab } from '../../app/pageIds';
import { PagePlaceholder } from '../../app/PagePlaceholder';
import { FolderTree } from '../../drive/FolderTree';
import { parentPath } from '../../drive/drivePath';
import { useFileManagement } from '../../providers/FileManagementProvider';
import { CreateFolderModal } from './CreateFolderModal';
import { DeleteModal } from './DeleteModal';
import { FileList, type RowAction } from './FileList';
import { FileToolbar } from './FileToolbar';
import { reportListingFailure } from './listingFailure';
import { RenameModal } from './RenameModal';
import { selectionNote, type ListedCount } from './selectionNote';
import { TargetFolderModal, type TransferKind } from './TargetFolderModal';
import './FileManagementPage.css';

// `note`: what a selection of the toolbar leaves out of a folder not fully loaded.
type Dialog =
  | { kind: 'create' }
  | { kind: 'rename'; entry: FileItem }
  | { kind: TransferKind | 'delete'; entries: FileItem[]; note?: string | null };

export default function FileManagementPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  const { currentAccount } = useFileManagement();
  if (activeProviderTab !== 'baidu') return <PagePlaceholder text="夸克网盘文件管理即将上线" />;
  if (!currentAccount) return <PagePlaceholder text="请先在标题栏选择一个百度网盘账户" />;
  return <FilesView />;
}

function FilesView() {
  const { message } = App.useApp();
  const { currentAccount, currentPath, setCurrentPath, selectedFiles, setSelectedFiles, bdstoken } = useFileManagement();
  // A dialog belongs to the account it was opened for: another account closes it
  // at once, so that nothing of the old account goes out with the new one's cookies.
  const [opened, setOpened] = useState<{ dialog: Dialog; uk: number } | null>(null);
  const [refresh, setRefresh] = useState(0);
  const [listed, setListed] = useState<ListedCount>({ loaded: 0, more: false });
  const onListed = useCallback((next: ListedCount) => setListed(next), []);
  const note = selectionNote(selectedFiles.length, listed);
  const account = currentAccount!;
  const dialog = opened?.uk === account.uk ? opened.dialog : null;
  const setDialog = (next: Dialog | null) => setOpened(next && { dialog: next, uk: account.uk });
  useEffect(() => setOpened(null), [account.uk]);

  // Writes need the account's bdstoken; a request without one would look like an expired session.
  const withToken = (open: () => void) => () => {
    if (!bdstoken) message.warning('正在获取 bdstoken,请稍后再试');
    else open();
  };
  const done = () => {
    setDialog(null);
    setSelectedFiles([]);
    setRefresh((n) => n + 1);
  };
  const close = () => setDialog(null);

  const onRowAction = (action: RowAction, entry: FileItem) => withToken(() => {
    if (action === 'rename') setDialog({ kind: 'rename', entry });
    else if (action === 'move') { setSelectedFiles([entry]); setDialog({ kind: 'move', entries: [entry] }); }
    else setDialog({ kind: action, entries: [entry] });
  })();

  const entriesOf = (kind: Dialog['kind']) => (dialog && dialog.kind === kind && 'entries' in dialog ? dialog.entries : null);
  const noteOf = (kind: Dialog['kind']) => (dialog && dialog.kind === kind && 'note' in dialog ? dialog.note ?? null : null);
  const ofSelection = (kind: TransferKind | 'delete') => withToken(() => setDialog({ kind, entries: selectedFiles, note }));

  return (
    <div className="file-page">
      <FileToolbar atRoot={currentPath === '/'} selected={selectedFiles.length} note={note}
        onRoot={() => setCurrentPath('/')} onUp={() => setCurrentPath(parentPath(currentPath))}
        onRefresh={() => { setSelectedFiles([]); setRefresh((n) => n + 1); }}
        onCreate={withToken(() => setDialog({ kind: 'create' }))}
        onCopy={ofSelection('copy')} onMove={ofSelection('move')} onDelete={ofSelection('delete')} />
      <Row gutter={12} className="file-page-body">
        <Col span={7} className="file-page-column">
          <div className="file-page-box file-page-tree">
            {/* Read again after every change and every 刷新, so a new or renamed folder shows at once. */}
            <FolderTree account={account} resetKey={`${account.uk}/${refresh}`} selectedPath={currentPath}
              onSelectPath={setCurrentPath}
              onFailure={(failure) =>
                reportListingFailure(failure, message, '加载目录失败', '[DirectoryTree] 加载目录失败:')} />
          </div>
        </Col>
        <Col span={17} className="file-page-column">
          <div className="file-page-box"><FileList refresh={refresh} onRowAction={onRowAction} onListed={onListed} /></div>
        </Col>
      </Row>
      <CreateFolderModal open={dialog?.kind === 'create'} onClose={close} onDone={done} />
      <RenameModal entry={dialog?.kind === 'rename' ? dialog.entry : null} onClose={close} onDone={done} />
      <TargetFolderModal kind="move" entries={entriesOf('move')} note={noteOf('move')} onClose={close} onDone={done} />
      <TargetFolderModal kind="copy" entries={entriesOf('copy')} note={noteOf('copy')} onClose={close} onDone={done} />
      <DeleteModal entries={entriesOf('delete')} note={noteOf('delete')} onClose={close} onDone={done} />
    </div>
  );
}
