// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import type { StartAnswer } from '../app/beginAtStart';
import { USER_NAME_MARK, type FirstScreenMarkup } from './markup';
import { showFirstScreen } from './showFirstScreen';

const badge = `<span class="user-avatar">${USER_NAME_MARK[0]}</span><span class="name">${USER_NAME_MARK}</span>`;
const markup: FirstScreenMarkup = {
  'sign-in': { browser: '<div class="login-card">tab</div>', desktop: '<div class="login-card">window</div>' },
  dashboard: { browser: `<div class="sidebar">tab ${badge}</div>`, desktop: `<div class="sidebar">window ${badge}</div>` },
};
const BOOT = '<div class="boot" data-boot>加载中...</div>';

function pageRoot(content = BOOT): HTMLElement {
  document.body.innerHTML = `<div id="root">${content}</div>`;
  return document.getElementById('root')!;
}

const answer = (screen: StartAnswer['screen'], username?: string): StartAnswer => ({
  screen,
  user: username === undefined ? null : { username },
});

afterEach(() => {
  delete (window as { webkit?: unknown }).webkit;
});

describe('the screen drawn before the interface', () => {
  it('draws the sign-in page over the loading screen, inert and marked as drawn early', () => {
    const root = pageRoot();
    expect(showFirstScreen(root, markup, answer('sign-in'))).toBe(true);
    const drawn = root.firstElementChild as HTMLElement;
    expect(drawn.textContent).toBe('tab');
    expect(drawn.hasAttribute('inert')).toBe(true);
    expect(drawn.dataset.firstScreen).toBe('sign-in');
    expect(root.querySelector('[data-boot]')).toBeNull();
  });

  it('draws the desktop window its own form of the screen', () => {
    (window as { webkit?: unknown }).webkit = { messageHandlers: { vextralWindow: {} } };
    const root = pageRoot();
    showFirstScreen(root, markup, answer('sign-in'));
    expect(root.textContent).toBe('window');
  });

  const names: Array<[string, string | undefined, string, string]> = [
    ['a name', 'alice', 'A', 'alice'],
    ['no user', undefined, '用', '用户'],
    ['a name that looks like markup', '<img src=x onerror=alert(1)>', '<', '<img src=x onerror=alert(1)>'],
    ['a name beginning with a character outside the basic plane', '𝒜bc', '𝒜', '𝒜bc'],
  ];
  for (const [name, username, initial, shown] of names) {
    it(`puts the user in the dashboard's badge as text: ${name}`, () => {
      const root = pageRoot();
      showFirstScreen(root, markup, answer('dashboard', username));
      expect(root.querySelector('.user-avatar')!.textContent).toBe(initial);
      expect(root.querySelector('.name')!.textContent).toBe(shown);
      expect(root.querySelector('img')).toBeNull();
    });
  }

  it('draws nothing for the loading screen or the terms: the interface shows those itself', () => {
    for (const screen of ['loading', 'terms'] as const) {
      const root = pageRoot();
      expect(showFirstScreen(root, markup, answer(screen, 'alice'))).toBe(false);
      expect(root.querySelector('[data-boot]')).not.toBeNull();
    }
  });

  it('never draws over what the interface has drawn', () => {
    const root = pageRoot('<div class="loading-screen">加载中...</div>');
    expect(showFirstScreen(root, markup, answer('dashboard', 'alice'))).toBe(false);
    expect(root.innerHTML).toBe('<div class="loading-screen">加载中...</div>');
  });
});
