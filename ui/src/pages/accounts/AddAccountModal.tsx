// The add-account dialog: the drive's own login window, or a pasted Cookie header.
import { useEffect, useRef, useState } from 'react';
import { App, Button, Collapse, Input, Modal, Tabs, Typography } from 'antd';
import { GlobalOutlined, QuestionCircleOutlined } from '@ant-design/icons';
import { dispatchWindowEvent, invoke, listen, WindowEvent } from '../../bridge';
import { baiduAccountApi } from '../../accounts/baiduAccountApi';
import { parseCookieText } from '../../accounts/cookieText';
import { DRIVE_WEB_ORIGIN } from '../../accounts/driveOrigin';
import { canOpenDriveWindows, NO_LOGIN_WINDOW } from '../../accounts/driveWindows';
import type { DriveAccount } from '../../types/drive';
import { useBusy } from '../../common/useBusy';

const LOGIN_WINDOW = 'baidu-login';
const WINDOW_POLL_MS = 1000;

function CookieHelp() {
  const { Paragraph, Text } = Typography;
  return (
    <Collapse
      ghost
      items={[
        {
          key: 'help',
          label: (
            <span>
              <QuestionCircleOutlined /> 如何获取Cookie？
            </span>
          ),
          children: (
            <div>
              <Paragraph>1. 打开浏览器访问<Text code>{DRIVE_WEB_ORIGIN}</Text> 并登录</Paragraph>
              <Paragraph>2. 按 <Text keyboard>F12</Text> 打开开发者工具</Paragraph>
              <Paragraph>3. 切换到 <Text strong>Network</Text> 标签</Paragraph>
              <Paragraph>4. 刷新页面，点击任意请求</Paragraph>
              <Paragraph>5. 在右侧找到 <Text strong>Request Headers</Text></Paragraph>
              <Paragraph>6. 复制 <Text code>Cookie:</Text> 后面的完整内容</Paragraph>
              <Paragraph type="secondary" style={{ marginTop: 16 }}>注意：Cookie中必须包含BDUSS和STOKEN，两者缺一不可</Paragraph>
            </div>
          ),
        },
      ]}
    />
  );
}

export function AddAccountModal({ visible, onCancel, onSuccess }: { visible: boolean; onCancel: () => void; onSuccess: () => void }) {
  const { message } = App.useApp();
  const [cookieText, setCookieText] = useState('');
  const [busy, whileBusy, dropBusy] = useBusy();
  const [waiting, setWaiting] = useState(false);
  // Without a desktop only a pasted cookie can add an account: that tab comes first.
  const firstTab = canOpenDriveWindows() ? 'browser' : 'cookie';
  const [tab, setTab] = useState(firstTab);

  // Closed (also at first display): start afresh and close a login window left open.
  useEffect(() => {
    if (visible) return;
    setCookieText('');
    dropBusy();
    setWaiting(false);
    setTab(firstTab);
    invoke('close_login_window').catch(() => undefined);
  }, [visible, firstTab, dropBusy]);

  // Logins are taken only while the dialog is open. The listener lives as long
  // as the page, so that a capture which ended while the dialog was closed (and
  // which the event stream would otherwise hand to the next listener) is dropped.
  const visibleRef = useRef(visible);
  visibleRef.current = visible;
  const latest = useRef({ message, onSuccess });
  latest.current = { message, onSuccess };
  useEffect(() => {
    const unlisten = listen<DriveAccount>('baidu-login-success', async ({ payload }) => {
      if (!visibleRef.current) return;
      console.log('[AddAccountModal] 收到浏览器登录成功事件');
      setWaiting(true);
      try {
        await baiduAccountApi.completeBaiduLogin(payload);
        latest.current.message.success('登录成功');
        dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
        latest.current.onSuccess();
      } catch (error) {
        console.error('[AddAccountModal] 浏览器登录失败:', error);
        latest.current.message.error('登录失败');
      }
      setWaiting(false);
    });
    return () => {
      void unlisten.then((stop) => stop());
    };
  }, []);

  // The user may close the login window; waiting ends with it.
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(() => {
      invoke<boolean>('check_window_exists', { label: LOGIN_WINDOW })
        .then((exists) => { if (!exists) setWaiting(false); })
        .catch(() => setWaiting(false));
    }, WINDOW_POLL_MS);
    return () => clearInterval(timer);
  }, [waiting]);

  const openLoginWindow = async () => {
    setWaiting(true);
    try {
      await baiduAccountApi.openBaiduLoginWindow();
    } catch (error) {
      console.error('[AddAccountModal] 打开登录窗口失败:', error);
      message.error(`打开登录窗口失败: ${error}`);
      setWaiting(false);
    }
  };

  const loginWithCookie = async () => {
    if (!cookieText.trim()) {
      message.warning('请输入Cookie');
      return;
    }
    const parsed = parseCookieText(cookieText);
    if (!parsed.ok) {
      message.error(parsed.error);
      return;
    }
    await whileBusy(async () => {
      try {
        await baiduAccountApi.completeBaiduLogin(parsed.pair);
        message.success('登录成功');
        setCookieText('');
        dispatchWindowEvent(WindowEvent.baiduAccountsUpdated);
        onSuccess();
      } catch (error) {
        console.error('[AddAccountModal] Cookie登录失败:', error);
        // The drive's reason ("获取用户信息失败: 用户未登录") under the usual advice.
        const reason = error instanceof Error ? error.message : String(error);
        message.error(
          <span data-testid="cookie-login-failure">
            登录失败，请检查Cookie是否有效
            {reason && <><br />{reason}</>}
          </span>,
        );
      }
    });
  };

  const browserTab = (
    <div style={{ textAlign: 'center', padding: '20px 0' }}>
      <Typography.Paragraph type="secondary">
        点击下方按钮，将在新窗口中打开百度网盘登录页面。登录成功后窗口会自动关闭。
      </Typography.Paragraph>
      <Button type="primary" size="large" icon={<GlobalOutlined />} loading={waiting} onClick={openLoginWindow}
        disabled={!canOpenDriveWindows()}>
        扫码登录
      </Button>
      {!canOpenDriveWindows() && <Typography.Paragraph type="warning" style={{ marginTop: 12 }}>{NO_LOGIN_WINDOW}</Typography.Paragraph>}
      {waiting && <div style={{ marginTop: 12, color: '#999' }}>请在弹出的窗口中登录，登录成功后会自动完成...</div>}
    </div>
  );

  const cookieTab = (
    <div style={{ padding: '20px 0' }}>
      <Typography.Text strong>请输入完整的Cookie字符串:</Typography.Text>
      <Input.TextArea
        rows={6}
        value={cookieText}
        onChange={(event) => setCookieText(event.target.value)}
        placeholder="粘贴完整的Cookie字符串（必须包含BDUSS和STOKEN）"
        style={{ marginTop: 8, marginBottom: 12 }}
      />
      <Button type="primary" block loading={busy} disabled={!cookieText.trim()} onClick={loginWithCookie}>
        登录
      </Button>
      <CookieHelp />
    </div>
  );

  return (
    <Modal title="添加百度网盘账户" open={visible} onCancel={onCancel} footer={null} width={500}>
      <Tabs
        activeKey={tab}
        onChange={setTab}
        items={[
          { key: 'browser', label: '浏览器登录', children: browserTab },
          { key: 'cookie', label: 'Cookie登录', children: cookieTab },
        ]}
      />
    </Modal>
  );
}
