// Tells the user in words when the page has lost the program behind it,
// instead of empty lists and refused sign-ins: while the back end cannot be
// reached, and for good once it answers this page's session no more (after a
// restart only the newly printed start address opens a working page).
import { useEffect, useState } from 'react';
import { Alert, Modal } from 'antd';
import { bridgeState, onBridgeState, type BridgeState } from '../bridge/connection';

export function BackendStatusNotice() {
  const [state, setState] = useState<BridgeState>(bridgeState);
  useEffect(() => {
    setState(bridgeState());
    return onBridgeState(setState);
  }, []);

  if (state === 'unreachable') {
    return (
      <Alert
        type="warning"
        banner
        data-testid="backend-unreachable"
        message="无法连接 Vextral：程序可能已退出。正在重试连接…"
        style={{ flex: 'none' }}
      />
    );
  }
  // Rendered only when lost, so the first frame does not wait for the dialog's styles.
  if (state !== 'session-lost') return null;
  return (
    <Modal open closable={false} maskClosable={false} keyboard={false} footer={null}
      title="此页面已与 Vextral 断开" width={460} zIndex={3000}>
      <p>Vextral 可能已重新启动，此页面的访问凭据已失效，页面上的操作都无法再完成。</p>
      <p>请打开终端中新打印的启动地址（形如 http://127.0.0.1:端口/?token=…）继续使用。</p>
    </Modal>
  );
}
