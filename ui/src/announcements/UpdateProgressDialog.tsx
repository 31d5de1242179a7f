// The in-app update as it runs, or why it could not.
import { Button, Modal, Progress } from 'antd';
import { progressText, type UpdateProgress } from './updateProgress';

export function UpdateProgressDialog({
  progress,
  error,
  onClose,
}: {
  progress: UpdateProgress | null;
  error: string | null;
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
          <div className="update-progress-dialog__error">{error}</div>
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
