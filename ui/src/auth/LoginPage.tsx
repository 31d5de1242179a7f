// The sign-in and registration page of the maker service, with its own title
// bar (the main window has no frame). Once the provider holds a session the
// gate replaces this page; the page itself never navigates.
import { useEffect, useLayoutEffect, useRef, useState, type FormEvent, type RefObject } from 'react';
import { Lock, Mail, SquarePlus, User } from 'lucide-react';
import { AuthTitleBar } from './AuthTitleBar';
import { VextralLogo } from './VextralLogo';
import { useAuth } from './AuthContext';
import { authApi, failureText } from './authApi';
import { INVALID_EMAIL_TEXT, isEmailAddress } from './emailAddress';
import { forgetLogin, readSavedLogin, rememberLogin } from './savedLogin';
import './LoginPage.css';
import { useBusy } from '../common/useBusy';
// The page takes keys before the kit has loaded: its toasts are shown once it has.
import { toast as message } from '../app/toasts';

const CODE_COUNTDOWN_S = 120;

function Field(props: {
  label: string;
  icon: React.ReactNode;
  type?: string;
  placeholder: string;
  value: string;
  onChange: (value: string) => void;
  maxLength?: number;
  trailing?: React.ReactNode;
  // What the browser's password manager may fill in or offer to save.
  autoComplete: string;
  inputRef?: RefObject<HTMLInputElement | null>;
}) {
  return (
    <div className="form-group">
      <label className="form-label">{props.label}</label>
      <div className={`input-wrapper${props.trailing ? ' verify-code-wrapper' : ''}`}>
        <span className="input-icon">{props.icon}</span>
        <input
          ref={props.inputRef}
          className="form-input"
          type={props.type ?? 'text'}
          placeholder={props.placeholder}
          value={props.value}
          maxLength={props.maxLength}
          autoComplete={props.autoComplete}
          onChange={(e) => props.onChange(e.target.value)}
        />
        {props.trailing}
      </div>
    </div>
  );
}

export function LoginPage() {
  const { login, register } = useAuth();
  const [mode, setMode] = useState<'login' | 'register'>('login');
  const [loginName, setLoginName] = useState('');
  const [password, setPassword] = useState('');
  const [registerName, setRegisterName] = useState('');
  const [email, setEmail] = useState('');
  const [confirm, setConfirm] = useState('');
  const [code, setCode] = useState('');
  const [countdown, setCountdown] = useState(0);
  const [sending, whileSending] = useBusy();
  const [submitting, whileSubmitting] = useBusy();
  const [remember, setRemember] = useState(false);
  const typedName = useRef<HTMLInputElement>(null);
  const typedPassword = useRef<HTMLInputElement>(null);
  const rememberBox = useRef<HTMLInputElement>(null);

  // The page may have been drawn before its code ran (the program sends it
  // drawn to a signed-out start): what the user typed or ticked meanwhile is
  // kept, and wins over the remembered name.
  useLayoutEffect(() => {
    const saved = readSavedLogin();
    const name = typedName.current?.value || saved;
    if (name) setLoginName(name);
    if (typedPassword.current?.value) setPassword(typedPassword.current.value);
    if (saved !== null || rememberBox.current?.checked) setRemember(true);
  }, []);

  useEffect(() => {
    if (countdown <= 0) return;
    const timer = setTimeout(() => setCountdown((s) => s - 1), 1000);
    return () => clearTimeout(timer);
  }, [countdown]);

  const sendCode = async () => {
    if (!email) return void message.warning('请先填写邮箱');
    if (!isEmailAddress(email)) return void message.warning(INVALID_EMAIL_TEXT);
    await whileSending(async () => {
      try {
        await authApi.sendCode(email, 'register');
        message.success('验证码已发送');
        setCountdown(CODE_COUNTDOWN_S);
      } catch (failure) {
        message.error(failureText(failure) || '发送失败');
      }
    });
  };

  const submitLogin = async (event: FormEvent) => {
    event.preventDefault();
    if (!loginName || !password) return void message.warning('请填写用户名和密码');
    await whileSubmitting(async () => {
      try {
        await login!(loginName, password);
        if (remember) rememberLogin(loginName);
        else forgetLogin();
        message.success('登录成功');
      } catch (failure) {
        message.error(failureText(failure) || '登录失败');
      }
    });
  };

  const submitRegister = async (event: FormEvent) => {
    event.preventDefault();
    if (!registerName || !email || !password || !code) return void message.warning('请填写所有必填项');
    if (password !== confirm) return void message.warning('两次密码不一致');
    if (password.length < 6) return void message.warning('密码至少6位');
    await whileSubmitting(async () => {
      try {
        await register!(registerName, email, password, code);
        message.success('注册成功');
      } catch (failure) {
        message.error(failureText(failure) || '注册失败');
      }
    });
  };

  const codeLabel = countdown > 0 ? `${countdown}s` : sending ? '发送中...' : '获取验证码';
  return (
    <div className="login-container">
      <div className="login-background">
        <div className="gradient-orb orb-1" />
        <div className="gradient-orb orb-2" />
        <div className="gradient-orb orb-3" />
      </div>
      <AuthTitleBar />
      <div className="login-card">
        <div className="login-header">
          <div className="logo-container">
            <span className="logo-icon"><VextralLogo size={48} /></span>
            <h1 className="logo-text">Vextral</h1>
          </div>
          <p className="login-subtitle">多网盘智能管理工具</p>
        </div>
        <div className="login-tabs">
          <button type="button" className={`tab-button${mode === 'login' ? ' active' : ''}`} onClick={() => setMode('login')}>
            登录
          </button>
          <button type="button" className={`tab-button${mode === 'register' ? ' active' : ''}`} onClick={() => setMode('register')}>
            注册
          </button>
        </div>
        {mode === 'login' ? (
          // method="dialog": a form sent before the page's code has taken it over
          // goes nowhere (no address with the password in it); after, the handler sends it.
          <form className="login-form" method="dialog" onSubmit={submitLogin}>
            <Field label="用户名" icon={<User size={16} />} placeholder="请输入用户名" value={loginName} onChange={setLoginName} autoComplete="username"
              inputRef={typedName} />
            <Field label="密码" icon={<Lock size={16} />} type="password" placeholder="请输入密码" value={password} onChange={setPassword}
              autoComplete="current-password" inputRef={typedPassword} />
            <label className="remember-me">
              <input id="remember-me" ref={rememberBox} type="checkbox" checked={remember} onChange={(e) => setRemember(e.target.checked)} />
              记住我（30天有效）
            </label>
            <button type="submit" className="login-button" disabled={submitting}>
              {submitting ? '登录中...' : '登 录'}
            </button>
          </form>
        ) : (
          <form className="login-form" method="dialog" onSubmit={submitRegister}>
            <Field label="用户名" icon={<User size={16} />} placeholder="请输入用户名" value={registerName} onChange={setRegisterName}
              autoComplete="username" />
            <Field label="邮箱" icon={<Mail size={16} />} type="email" placeholder="请输入邮箱" value={email} onChange={setEmail}
              autoComplete="email" />
            <Field
              label="验证码"
              icon={<SquarePlus size={16} />}
              placeholder="请输入6位验证码"
              value={code}
              maxLength={6}
              autoComplete="one-time-code"
              onChange={(v) => setCode(v.replace(/\D/g, '').slice(0, 6))}
              trailing={
                <button type="button" className="send-code-button" disabled={countdown > 0 || sending} onClick={sendCode}>
                  {codeLabel}
                </button>
              }
            />
            <Field label="密码" icon={<Lock size={16} />} type="password" placeholder="请输入密码（至少6位）" value={password}
              onChange={setPassword} autoComplete="new-password" />
            <Field label="确认密码" icon={<Lock size={16} />} type="password" placeholder="请再次输入密码" value={confirm}
              onChange={setConfirm} autoComplete="new-password" />
            <button type="submit" className="login-button" disabled={submitting}>
              {submitting ? '注册中...' : '注 册'}
            </button>
          </form>
        )}
        <div className="login-footer">
          <span className="footer-text">登录即表示同意用户协议和隐私政策</span>
        </div>
      </div>
    </div>
  );
}
