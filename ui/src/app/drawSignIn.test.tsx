// @vitest-environment jsdom
// The sign-in page the build draws for a signed-out start is the interface's
// first render: the page takes it over without drawing it anew, and keeps what
// the user typed or ticked into it before its code ran.
import { act, fireEvent, screen } from '@testing-library/react';
import { renderToString } from 'react-dom/server';
import { hydrateRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, it, vi } from 'vitest';

vi.mock('../bridge/invoke', async (original) => ({
  ...(await original<typeof import('../bridge/invoke')>()),
  invoke: vi.fn(async () => null),
}));

import { interfaceOf } from './AppRoot';
import { signedOutStart } from './startAnswers';
import { rememberLogin } from '../auth/savedLogin';

let root: Root | null = null;

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = '';
  localStorage.clear();
  vi.unstubAllGlobals();
});

const field = (placeholder: string) => screen.getByPlaceholderText(placeholder) as HTMLInputElement;

// The page as the program sends it, `typed` into before its code runs, then taken over.
async function takeOver(typed: (page: HTMLElement) => void) {
  const page = document.createElement('div');
  page.innerHTML = renderToString(interfaceOf(signedOutStart()));
  document.body.append(page);
  typed(page);
  const mismatches: unknown[] = [];
  await act(async () => {
    root = hydrateRoot(page, interfaceOf(signedOutStart()), { onRecoverableError: (error) => mismatches.push(error) });
  });
  return mismatches;
}

// Switching to registration and back draws the sign-in form from the page's state alone.
function drawFormAgain() {
  fireEvent.click(screen.getByRole('button', { name: '注册' }));
  fireEvent.click(screen.getByRole('button', { name: '登录' }));
}

describe('the sign-in page drawn at build time', () => {
  const cases: Array<[string, () => void, (page: HTMLElement) => void, [string, string, boolean]]> = [
    ['nothing typed', () => undefined, () => undefined, ['', '', false]],
    ['typed and ticked', () => undefined, (page) => {
      page.querySelector<HTMLInputElement>('input[placeholder="请输入用户名"]')!.value = 'amy';
      page.querySelector<HTMLInputElement>('input[placeholder="请输入密码"]')!.value = 'secret';
      page.querySelector<HTMLInputElement>('#remember-me')!.checked = true;
    }, ['amy', 'secret', true]],
    ['a remembered name', () => rememberLogin('bob'), () => undefined, ['bob', '', true]],
    ['typed over a remembered name', () => rememberLogin('bob'), (page) => {
      page.querySelector<HTMLInputElement>('input[placeholder="请输入用户名"]')!.value = 'amy';
    }, ['amy', '', true]],
  ];
  for (const [name, before, typed, [user, password, remembered]] of cases) {
    it(`is taken over as it stands and keeps what was there: ${name}`, async () => {
      before();
      expect(await takeOver(typed)).toEqual([]);
      drawFormAgain();
      expect([field('请输入用户名').value, field('请输入密码').value, (document.querySelector('#remember-me') as HTMLInputElement).checked])
        .toEqual([user, password, remembered]);
    });
  }

  it('gets its window controls in the desktop window once taken over, with no mismatch', async () => {
    // Drawn as the build draws it, for a browser tab; taken over in the desktop window.
    const inDesktopWindow = () => vi.stubGlobal('webkit', { messageHandlers: { vextralWindow: { postMessage: () => undefined } } });
    expect(await takeOver(inDesktopWindow)).toEqual([]);
    expect(screen.getByTitle('最小化')).toBeTruthy();
  });

  it('sends a form sent before its code ran nowhere', () => {
    const page = document.createElement('div');
    page.innerHTML = renderToString(interfaceOf(signedOutStart()));
    expect([...page.querySelectorAll('form')].map((form) => form.getAttribute('method'))).toEqual(['dialog']);
  });
});
