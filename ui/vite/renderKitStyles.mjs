// Renders the kit components of the first screen (the sign-in page and the
// dashboard frame) on the server side, under the interface's theme, and writes
// the styles the kit generated for them, with the kit's map of those styles'
// cache paths: at run time the kit finds each of them in the map and skips
// generating it again. Usage: node renderKitStyles.mjs <output.css>
import fs from 'node:fs';
import path from 'node:path';
import { createElement as h } from 'react';
import { renderToString } from 'react-dom/server';
import cssinjs from '@ant-design/cssinjs';
import antd from 'antd';

const { createCache, extractStyle, StyleProvider } = cssinjs;
const { App, ConfigProvider, Spin, Tooltip } = antd;
const theme = JSON.parse(fs.readFileSync(new URL('../src/app/kitTheme.json', import.meta.url), 'utf8'));

// What the first frame of either screen renders (the page's spinner, the
// account switch's while it reads, the title bar's tooltips), in each form.
const firstScreen = [
  h(Spin, { key: 'spin' }),
  h(Spin, { key: 'spin-small', size: 'small' }),
  h(Tooltip, { key: 'tooltip', title: 't' }, h('span')),
];

const cache = createCache();
renderToString(h(StyleProvider, { cache }, h(ConfigProvider, { theme }, h(App, null, firstScreen))));
const output = process.argv[2];
fs.mkdirSync(path.dirname(output), { recursive: true });
fs.writeFileSync(output, extractStyle(cache, { plain: true }));
