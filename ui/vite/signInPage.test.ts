import { describe, expect, it } from 'vitest';
import { withSignInPage } from './signInPage';

const INDEX = `<!doctype html>
<html lang="zh-CN">
  <head>
    <script async type="module" crossorigin src="/assets/index-a.js"></script>
  </head>
  <body>
    <div id="root"><div class="boot"><div class="boot__ring"></div><div class="boot__text">加载中...</div></div></div>
  </body>
</html>`;

describe('the sign-in page document', () => {
  it('is index.html marked signed out, with the drawn page in place of the loading screen and its styles before it', () => {
    const page = withSignInPage(INDEX, '<form method="dialog">$&$1</form>', ['assets/mountInterface-b.css']);
    expect(page).toContain('<html lang="zh-CN" data-start="signed-out">');
    // The markup is put in as it stands, replacement patterns and all.
    expect(page).toContain('<div id="root"><form method="dialog">$&$1</form></div>');
    expect(page).not.toContain('加载中');
    expect(page.indexOf('mountInterface-b.css')).toBeLessThan(page.indexOf('</head>'));
    expect(page).toContain('src="/assets/index-a.js"');
  });

  it('is not made from a page with no loading screen to replace', () => {
    expect(() => withSignInPage(INDEX.replace(/<div id="root">.*<\/div>/, '<div id="root"></div>'), 'x', [])).toThrow(/loading screen/);
  });
});
