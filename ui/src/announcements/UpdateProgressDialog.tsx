// The in-app update as it runs, or why it could not and where to go instead.
import { Button, Modal, Progress } from 'antd';
import { openUrl } from '../bridge';
import { INSTALL_HINT, progressText, type UpdateFailure, type UpdateProgress } from './updateProgress';

function FailureText({ failure }: { failure: UpdateFailure }) {
  const { downloadUrl } = failure;
  return (
    <>
      <div className="update-progress-dialog__error">{failure.text}</div>
      {failure.reason && <div className="update-progress-dialog__reason">原因：{failure.reason}</div>}
      {downloadUrl ? (
        <a
          className="update-progress-dialog__link"
          href={downloadUrl}
          onClick={(event) => {
            event.preventDefault();
            void openUrl(downloadUrl).catch(() => undefined);
          }}
        >
          {downloadUrl}
        </a>
      ) : (
        <div className="update-progress-dialog__hint">{INSTALL_HINT}</div>
      )}
    </>
  );
}

export function UpdateProgressDialog({
  progress,
  error,
  onClose,
}: {
  progress: UpdateProgress | null;
  error: UpdateFailure | null;
  onClose: () => void;
}) {
  if (!progress && !error) return null;
  return (
    <Modal
      open
      centered
      width={360}
      closable={false}
      maskClosable={false}
      keyboard={false}
      title={error ? '更新失败' : progress?.installed ? '更新完成' : '正在更新'}
      footer={error ? [<Button key="close" onClick={onClose}>关闭</Button>] : null}
      className="update-progress-dialog"
    >
      <div style={{ textAlign: 'center' }}>
        {error ? (
          <FailureText failure={error} />
        ) : (
          <>
            <Progress percent={Math.round(progress?.percent ?? 0)} status={progress?.installed ? 'success' : 'active'} />
            <div className="update-progress-dialog__text">
              {progress?.installed ? '新版本已安装，正在重启...' : progress && progressText(progress)}
            </div>
          </>
        )}
      </div>
    </Modal>
  );
}
