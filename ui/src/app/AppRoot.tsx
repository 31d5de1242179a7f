import { App as AntApp, ConfigProvider } from 'antd';
import zhCN from 'antd/locale/zh_CN';
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';
import { AuthProvider } from '../auth/AuthContext';
import { AuthGate } from './AuthGate';

dayjs.locale('zh-cn');

const theme = {
  token: {
    colorPrimary: '#3b82f6',
    fontFamily: 'var(--font-sans)',
    borderRadius: 8,
  },
};

export function AppRoot() {
  return (
    <ConfigProvider locale={zhCN} theme={theme} button={{ autoInsertSpace: false }}>
      <AntApp style={{ height: '100%' }}>
        <AuthProvider>
          <AuthGate />
        </AuthProvider>
      </AntApp>
    </ConfigProvider>
  );
}
