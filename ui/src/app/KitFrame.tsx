// The component kit's configuration (theme, Chinese locale, message holder)
// around the screens that draw the kit's components. The first screen is
// drawn without the kit; its code and the styles it was given at build time
// come with this module.
// The kit's styles of the first frames, generated at build time, with the map
// that spares the kit generating them in the page.
import 'virtual:first-screen-kit.css';
import '../styles/kitLook.css';
import { useEffect, type CSSProperties, type ReactNode } from 'react';
import { App as AntApp, ConfigProvider } from 'antd';
// The ES build of the locale: the CommonJS entry reaches the bundle wrapped, and
// parts of the kit (empty states) would fall back to English.
import zhCN from 'antd/es/locale/zh_CN';
import { attachToasts } from './toasts';
// Shared with the build, which generates the kit's styles under it.
import theme from './kitTheme.json';

export function KitFrame({ style, children }: { style?: CSSProperties; children: ReactNode }) {
  return (
    <ConfigProvider locale={zhCN} theme={theme} button={{ autoInsertSpace: false }}>
      {/* Toasts come under the 40 px title bar, clear of the account selector they often speak of. */}
      <AntApp style={style} message={{ top: 48 }}>
        {children}
      </AntApp>
    </ConfigProvider>
  );
}

// Shows the toasts of the screens drawn without the kit through this frame's holder.
export function ToastHolder() {
  const { message } = AntApp.useApp();
  useEffect(() => attachToasts(message), [message]);
  return null;
}
