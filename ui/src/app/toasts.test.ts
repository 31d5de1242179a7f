import { afterEach, describe, expect, it, vi } from 'vitest';
import { attachToasts, onToastWaiting, toast, type ToastService } from './toasts';

const holder = () => ({ success: vi.fn(), warning: vi.fn(), error: vi.fn() }) satisfies ToastService;
const detaches: (() => void)[] = [];
const attach = (service: ToastService) => detaches.push(attachToasts(service));

afterEach(() => detaches.splice(0).forEach((detach) => detach()));

describe('toasts', () => {
  it('keeps the toasts asked for before the holder is there and shows them in order once it is', () => {
    const ask = vi.fn();
    const stop = onToastWaiting(ask);
    toast.warning('请填写用户名和密码');
    toast.error('登录失败');
    expect(ask).toHaveBeenCalledTimes(2);
    const service = holder();
    attach(service);
    expect(service.warning).toHaveBeenCalledWith('请填写用户名和密码');
    expect(service.error).toHaveBeenCalledWith('登录失败');
    expect(service.warning.mock.invocationCallOrder[0]).toBeLessThan(service.error.mock.invocationCallOrder[0]);
    toast.success('登录成功');
    expect(service.success).toHaveBeenCalledWith('登录成功');
    expect(ask).toHaveBeenCalledTimes(2);
    stop();
  });

  it('asks a late listener at once when a toast waits already, and shows each toast once', () => {
    toast.success('验证码已发送');
    const ask = vi.fn();
    const stop = onToastWaiting(ask);
    expect(ask).toHaveBeenCalledTimes(1);
    const first = holder();
    attach(first);
    detaches.pop()!();
    const second = holder();
    attach(second);
    expect(first.success).toHaveBeenCalledTimes(1);
    expect(second.success).not.toHaveBeenCalled();
    stop();
  });

  it('sends nothing to a holder that has gone', () => {
    const gone = holder();
    attachToasts(gone)();
    toast.error('注册失败');
    expect(gone.error).not.toHaveBeenCalled();
    const next = holder();
    attach(next);
    expect(next.error).toHaveBeenCalledWith('注册失败');
  });
});
