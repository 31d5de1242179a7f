// The maker-service profile: user name and e-mail, and a dialog that changes
// the e-mail or the password with an e-mailed code.
import { useEffect, useState } from 'react';
import { App, Button, Card, Form, Input, Modal, Space } from 'antd';
import { useAuth } from '../../auth/AuthContext';
import { authApi, failureText } from '../../auth/authApi';
import { invoke } from '../../bridge';
import { useBusy } from '../../common/useBusy';

const CODE_COUNTDOWN_S = 60;

interface ProfileForm {
  username?: string;
  email?: string;
  current_password?: string;
  new_password?: string;
  confirm_password?: string;
  verification_code?: string;
}

const orNull = (text: string | undefined) => (text ? text : null);

export default function ProfilePage() {
  const { user } = useAuth();
  const { message } = App.useApp();
  const [form] = Form.useForm<ProfileForm>();
  const [open, setOpen] = useState(false);
  const [saving, whileSaving] = useBusy();
  const [sending, whileSending] = useBusy();
  const [countdown, setCountdown] = useState(0);
  const email = Form.useWatch('email', form);
  const newPassword = Form.useWatch('new_password', form);
  const needsCode = (email ?? '') !== (user?.email ?? '') || Boolean(newPassword);

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const openDialog = () => {
    form.setFieldsValue({ username: user?.username, email: user?.email });
    setOpen(true);
  };

  const sendCode = async () => {
    const typed = form.getFieldValue('email') as string | undefined;
    const purpose = typed && typed !== user?.email ? 'change_email' : 'change_password';
    await whileSending(async () => {
      try {
        await authApi.sendCode(typed || user?.email || '', purpose);
        message.success('验证码已发送');
        setCountdown(CODE_COUNTDOWN_S);
      } catch (failure) {
        message.error(failureText(failure) || '发送失败');
      }
    });
  };

  const save = async (values: ProfileForm) => {
    await whileSaving(async () => {
      try {
        await invoke('auth_update_profile', {
          email: orNull(values.email),
          currentPassword: orNull(values.current_password),
          newPassword: orNull(values.new_password),
          verificationCode: orNull(values.verification_code),
        });
        message.success('资料更新成功');
        form.resetFields(['current_password', 'new_password', 'confirm_password', 'verification_code']);
        setOpen(false);
      } catch (failure) {
        message.error(failureText(failure) || '更新失败');
      }
    });
  };

  const codeLabel = countdown > 0 ? `${countdown}s` : sending ? '发送中...' : '获取验证码';
  return (
    <div style={{ padding: 24, maxWidth: 640 }}>
      <Card title="个人资料" extra={<Button type="link" size="small" onClick={openDialog}>修改资料</Button>}>
        <p>用户名: {user?.username}</p>
        <p>邮箱: {user?.email || '未设置'}</p>
      </Card>
      <Modal title="修改资料" open={open} footer={null} onCancel={() => setOpen(false)} destroyOnHidden>
        <Form form={form} layout="vertical" onFinish={save} preserve={false}>
          <Form.Item label="用户名" name="username">
            <Input disabled />
          </Form.Item>
          <Form.Item label="邮箱" name="email">
            <Input placeholder="输入新邮箱" autoComplete="email" />
          </Form.Item>
          <Form.Item label="当前密码" name="current_password">
            <Input.Password placeholder="修改密码时需要填写" autoComplete="current-password" />
          </Form.Item>
          <Form.Item label="新密码" name="new_password">
            <Input.Password placeholder="留空则不修改密码" autoComplete="new-password" />
          </Form.Item>
          <Form.Item
            label="确认新密码"
            name="confirm_password"
            dependencies={['new_password']}
            rules={[
              ({ getFieldValue }) => ({
                validator: (_, value) =>
                  !value || value === getFieldValue('new_password')
                    ? Promise.resolve()
                    : Promise.reject(new Error('两次输入的密码不一致')),
              }),
            ]}
          >
            <Input.Password placeholder="再次输入新密码" autoComplete="new-password" />
          </Form.Item>
          {needsCode && (
            <Form.Item label="验证码" required>
              <Space.Compact style={{ width: '100%' }}>
                <Form.Item name="verification_code" noStyle rules={[{ required: true, message: '请输入验证码' }]}>
                  <Input placeholder="请输入6位验证码" maxLength={6} />
                </Form.Item>
                <Button onClick={sendCode} disabled={countdown > 0 || sending}>{codeLabel}</Button>
              </Space.Compact>
            </Form.Item>
          )}
          <Button type="primary" htmlType="submit" loading={saving} block>
            保存修改
          </Button>
        </Form>
      </Modal>
    </div>
  );
}
