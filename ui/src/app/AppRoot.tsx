import { App as AntApp, ConfigProvider } from 'antd';
// The ES build of the locale: the CommonJS entry reaches the bundle wrapped, and
// parts of the kit (empty states) would fall back to English.
import zhCN from 'antd/es/locale/zh_CN';
import { AuthProvider } from '../auth/AuthContext';
import { AuthGate } from './AuthGate';
import { BackendStatusNotice } from './BackendStatusNotice';
import { DataFolderMoveNotice } from './DataFolderMoveNotice';
import type { StartAnswers } from './beginAtStart';
// Shared with the build, which generates the first screen's kit styles under it.
import theme from './kitTheme.json';

// `start`: the round trips the entry began, shown by the first screen.
export function AppRoot({ start }: { start?: StartAnswers }) {
  return (
    <ConfigProvider locale={zhCN} theme={theme} button={{ autoInsertSpace: false }}>
      {/* The disconnection banner takes its own row above the window's content, covering none of it. */}
      {/* Toasts come under the 40 px title bar, clear of the account selector they often speak of. */}
      <AntApp style={{ height: '100%', display: 'flex', flexDirection: 'column' }} message={{ top: 48 }}>
        <BackendStatusNotice />
        <DataFolderMoveNotice />
        <div style={{ flex: 1, minHeight: 0 }}>
          <AuthProvider restoring={start?.session}>
            <AuthGate start={start} />
          </AuthProvider>
        </div>
      </AntApp>
    </ConfigProvider>
  );
}
