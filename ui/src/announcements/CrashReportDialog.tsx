// Offers to send the crash log left by an earlier run. The back end holds the
// text as a retained "crash-detected" event, so the dialog gets it whenever it
// mounts. The log is deleted only once the service has accepted it; "忽略"
// keeps it for the next start.
import { Suspense, useEffect, useState } from 'react';
import { App, Button, Modal } from 'antd';
import { invoke, listen } from '../bridge';
import { lazyNamed } from '../common/lazyNamed';
import { useDialogTurn } from './useDialogTurn';
import { useBusy } from '../common/useBusy';

// The report itself, with its fold, is loaded when a crash is there to show:
// most starts have none, and the first screen comes sooner without it.
const CrashReportBody = lazyNamed(() => import('./CrashReportBody'), 'CrashReportBody');

export function CrashReportDialog() {
  const { message } = App.useApp();
  const [text, setText] = useState<string | null>(null);
  const [sending, whileSending] = useBusy();

  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let active = true;
    void listen<string>('crash-detected', ({ payload }) => {
      if (typeof payload === 'string') setText(payload);
    }).then((stop) => {
      if (active) unlisten = stop;
      else stop();
    });
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  const myTurn = useDialogTurn('crash', text !== null);
  if (text === null || !myTurn) return null;

  const ignore = () => {
    setText(null);
    invoke('dismiss_crash_report').catch(() => undefined);
  };
  const submit = async () => {
    await whileSending(async () => {
      try {
        await invoke('submit_crash_report', { crashLog: text });
        message.success('崩溃日志已上报，感谢反馈！');
        setText(null);
      } catch {
        message.error('上报失败，请稍后重试');
      }
    });
  };

  return (
    <Modal
      open
      width={520}
      title="检测到程序异常"
      onCancel={ignore}
      footer={[
        <Button key="dismiss" onClick={ignore} disabled={sending}>忽略</Button>,
        <Button key="submit" type="primary" onClick={submit} loading={sending}>上报崩溃日志</Button>,
      ]}
      className="crash-report-dialog"
    >
      <p style={{ marginBottom: 12 }}>程序上次运行时发生了异常崩溃。建议上报崩溃日志以帮助我们修复问题。</p>
      <Suspense fallback={null}>
        <CrashReportBody text={text} />
      </Suspense>
    </Modal>
  );
}
