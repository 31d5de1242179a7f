// 文件管理: the folders of the account chosen in the title bar, with folder
// creation, rename, copy, move and delete, each drive task followed to its end.
import { useEffect, useState } from 'react';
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
import { TargetFolderModal, type TransferKind } from './TargetFolderModal';
import './FileManagementPage.css';

type Dialog =
  | { kind: 'create' }
  | { kind: 'rename'; entry: FileItem }
  | { kind: TransferKind; entries: FileItem[] }
  | { kind: 'delete'; entries: FileItem[] };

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

  return (
    <div className="file-page">
      <FileToolbar atRoot={currentPath === '/'} selected={selectedFiles.length}
        onRoot={() => setCurrentPath('/')} onUp={() => setCurrentPath(parentPath(currentPath))}
        onRefresh={() => { setSelectedFiles([]); setRefresh((n) => n + 1); }}
        onCreate={withToken(() => setDialog({ kind: 'create' }))}
        onCopy={withToken(() => setDialog({ kind: 'copy', entries: selectedFiles }))}
        onMove={withToken(() => setDialog({ kind: 'move', entries: selectedFiles }))}
        onDelete={withToken(() => setDialog({ kind: 'delete', entries: selectedFiles }))} />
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
          <div className="file-page-box"><FileList refresh={refresh} onRowAction={onRowAction} /></div>
        </Col>
      </Row>
      <CreateFolderModal open={dialog?.kind === 'create'} onClose={close} onDone={done} />
      <RenameModal entry={dialog?.kind === 'rename' ? dialog.entry : null} onClose={close} onDone={done} />
      <TargetFolderModal kind="move" entries={entriesOf('move')} onClose={close} onDone={done} />
      <TargetFolderModal kind="copy" entries={entriesOf('copy')} onClose={close} onDone={done} />
      <DeleteModal entries={entriesOf('delete')} onClose={close} onDone={done} />
    </div>
  );
}
