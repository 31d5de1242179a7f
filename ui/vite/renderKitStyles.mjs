// Renders kit components on the server side, under the interface's theme, and
// writes the styles the kit generated for them in two sheets:
// - the first screen's (the loading screen, the sign-in page and what the
//   interface around them may show), which comes with the interface;
// - the signed-in screens' (the dashboard frame, the accounts page and the
//   files page as first drawn), which comes with their code only, so that the
//   sign-in page does not parse them.
// The first sheet also holds the kit's map of both sheets' cache paths: the kit
// reads that map once, at its first style, and skips generating every style
// named there. So a component of the second sheet is drawn only by code that
// loads that sheet first. Usage: node renderKitStyles.mjs <first.css> <signed-in.css>
import fs from 'node:fs';
import path from 'node:path';
import { createElement as h } from 'react';
import { renderToString } from 'react-dom/server';
import cssinjs from '@ant-design/cssinjs';
import antd from 'antd';

const { createCache, extractStyle, StyleProvider } = cssinjs;
const {
  App, Avatar, Breadcrumb, Button, Card, Checkbox, Col, ConfigProvider, Dropdown, Empty, Modal, Popover, Progress, Row,
  Skeleton, Space, Spin, Table, Tag, Tooltip, Tree, Typography,
} = antd;
const theme = JSON.parse(fs.readFileSync(new URL('../src/app/kitTheme.json', import.meta.url), 'utf8'));

// The page's spinner, the account switch's while it reads, the title bar's
// tooltips, and the dialog telling that the program behind the page is gone
// (shown when no more code can be loaded).
const firstScreen = [
  h(Spin, { key: 'spin' }),
  h(Spin, { key: 'spin-small', size: 'small' }),
  h(Tooltip, { key: 'tooltip', title: 't' }, h('span')),
  h(Modal, { key: 'modal', open: true }, 'x'),
];

// What the dashboard frame, the accounts page and the files page draw at first.
const signedIn = [
  h(Button, { key: 'button' }, 'b'),
  h(Avatar, { key: 'avatar' }),
  h(Typography.Text, { key: 'typography' }, 't'),
  h(Card, { key: 'card' }),
  h(Row, { key: 'row' }, h(Col, { span: 6 })),
  h(Popover, { key: 'popover', content: 'c' }, h('span')),
  h(Dropdown, { key: 'dropdown', menu: { items: [] } }, h('span')),
  // The quota's tags take a preset colour and a status colour: each kind has styles of its own.
  h(Tag, { key: 'tag' }),
  h(Tag, { key: 'tag-preset', color: 'gold' }),
  h(Tag, { key: 'tag-status', color: 'success' }),
  h(Skeleton, { key: 'skeleton', active: true }),
  h(Progress, { key: 'progress', percent: 5, size: 'small' }),
  h(Space, { key: 'space' }),
  h(Breadcrumb, { key: 'breadcrumb', items: [{ title: 'b' }] }),
  h(Checkbox, { key: 'checkbox' }),
  h(Empty, { key: 'empty' }),
  h(Table, { key: 'table', size: 'small', rowSelection: {}, pagination: false,
    columns: [{ title: 'a', dataIndex: 'a' }], dataSource: [{ a: 1, key: 1 }] }),
  h(Tree, { key: 'tree', treeData: [{ title: 't', key: 't' }] }),
];

// The map rule extractStyle ends its sheet with, and the paths it holds.
const MAP_RULE = /\.data-ant-cssinjs-cache-path\{content:"([^"]*)";\}$/;

function split(sheet) {
  const match = sheet.match(MAP_RULE);
  if (!match) throw new Error('the kit wrote no cache-path map');
  return { styles: sheet.slice(0, match.index), paths: match[1] };
}

// One cache for both: the second sheet takes only what the first lacks.
const cache = createCache();
const render = (components) =>
  renderToString(h(StyleProvider, { cache }, h(ConfigProvider, { theme }, h(App, null, components))));
render(firstScreen);
const first = split(extractStyle(cache, { plain: true, once: true }));
render(signedIn);
const second = split(extractStyle(cache, { plain: true, once: true }));

const paths = [first.paths, second.paths].filter(Boolean).join(';');
const [firstOutput, secondOutput] = process.argv.slice(2);
for (const [file, text] of [
  [firstOutput, `${first.styles}.data-ant-cssinjs-cache-path{content:"${paths}";}`],
  [secondOutput, second.styles],
]) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text);
}
