import { App as AntApp, ConfigProvider } from 'antd';
// The ES build of the locale: the CommonJS entry reaches the bundle wrapped, and
// parts of the kit (empty states) would fall back to English.
import zhCN from 'antd/es/locale/zh_CN';
import { AuthProvider } from '../auth/AuthContext';
import { AuthGate } from './AuthGate';
import { BackendStatusNotice } from './BackendStatusNotice';
// Shared with the build, which generates the first screen's kit styles under it.
import theme from './kitTheme.json';

export function AppRoot() {
  return (
    <ConfigProvider locale={zhCN} theme={theme} button={{ autoInsertSpace: false }}>
      {/* The disconnection banner takes its own row above the window's content, covering none of it. */}
      <AntApp style={{ height: '100%', display: 'flex', flexDirection: 'column' }}>
        <BackendStatusNotice />
        <div style={{ flex: 1, minHeight: 0 }}>
          <AuthProvider>
            <AuthGate />
          </AuthProvider>
        </div>
      </AntApp>
    </ConfigProvider>
  );
}
