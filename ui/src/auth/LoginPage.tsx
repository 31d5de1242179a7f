// Shown when nobody is signed in. Sign-in with the maker's service is not part
// of this build yet; the local user can go back in.
import { Button, Typography } from 'antd';
import { useLocalSession } from './AuthContext';

export function LoginPage() {
  const session = useLocalSession();
  return (
    <div
      style={{
        height: '100%',
        display: 'flex',
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: 'center',
        gap: 16,
        background: 'var(--color-bg)',
      }}
    >
      <Typography.Title level={3}>Vextral</Typography.Title>
      <Typography.Text type="secondary">账户登录即将上线</Typography.Text>
      {session && (
        <Button type="primary" onClick={session.signIn}>
          进入
        </Button>
      )}
    </div>
  );
}
