// A stand-in for the program's loopback bridge, for the browser tests only: it
// serves the built interface with the same access rules (start address with a
// token, session cookie and page key, Host, Origin and Sec-Fetch-Site checks,
// JSON bodies) and answers the
// shell's and the settings page's commands from a small in-memory state whose
// files live in the same folders the program uses ($XDG_DATA_HOME/vextral).
//
// Prints its start address on standard output, as the program does.
import { createServer } from 'node:http';
import { randomBytes, timingSafeEqual } from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const distDir = path.resolve(here, '..', 'dist');
const port = Number(process.env.VEXTRAL_PORT || 0);
const dataHome = process.env.XDG_DATA_HOME || path.join(process.env.HOME || '/tmp', '.local/share');
const defaultDir = path.join(dataHome, 'vextral');
const logsDir = path.join(defaultDir, 'logs');
const token = randomBytes(32).toString('hex');
const pageKey = randomBytes(32).toString('hex');
// The code of the last swap, good for one fetch of the page key.
let handoverCode = '';
const COOKIE = 'vextral_session';

fs.mkdirSync(logsDir, { recursive: true, mode: 0o700 });
fs.writeFileSync(path.join(defaultDir, 'vextral.db'), Buffer.alloc(96 * 1024));
fs.writeFileSync(path.join(logsDir, 'vextral.log'), 'x'.repeat(3000));
fs.writeFileSync(path.join(logsDir, 'vextral.2026-01-01_00-00-00.log'), 'y'.repeat(20 * 1024));

const state = { customDir: null, taskLogRows: 40, recentTaskLogRows: 10, events: [] };
const clients = new Set();

const dataDir = () => state.customDir ?? defaultDir;
const configPath = () => path.join(dataDir(), 'batch_config.toml');

function dirSize(dir) {
  let total = 0;
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) total += dirSize(full);
    else if (entry.isFile()) total += fs.statSync(full).size;
  }
  return total;
}

const entry = (name, group, rate, capacity, concurrency) => ({ name, group, rate, capacity, concurrency });
function builtInConfig() {
  return {
    batch_operations: { batch_size: 100, request_interval: 500, polling_interval: 2000 },
    api_rate_limit: {
      default: entry('默认配置', '', 0.5, 5, 1),
      paths: {
        // Not in display order on purpose: the page sorts.
        share_cancel: entry('取消分享', '分享操作', 0.3, 2, 1),
        filemanager: entry('文件管理 (复制/移动/重命名/删除)', '文件管理', 0.5, 5, 1),
        file_list: entry('查询文件列表', '文件管理', 0.5, 5, 1),
        create_folder: entry('创建文件夹', '文件管理', 0.5, 3, 1),
        get_bdstoken: entry('获取token', '文件管理', 1, 3, 1),
        share_verify: entry('分享链接验证', '分享操作', 1, 3, 1),
        share_list: entry('查询分享文件', '分享操作', 0.5, 3, 1),
        share_transfer: entry('转存好友文件', '分享操作', 0.2, 2, 1),
        share_pset: entry('创建分享链接', '分享操作', 0.3, 2, 1),
        share_record: entry('查询分享记录', '分享操作', 0.5, 3, 1),
        task_query: entry('异步任务状态查询', '异步任务状态查询', 1, 3, 1),
        mbox_msg_shareinfo: entry('查询好友文件列表', '好友文件', 0.3, 2, 1),
        mbox_msg_transfer: entry('转存好友文件', '好友文件', 0.3, 2, 1),
        mbox_group_shareinfo: entry('查询群组文件列表', '群组文件', 5, 5, 5),
        mbox_group_transfer: entry('转存群组文件', '群组文件', 1, 3, 1),
        mbox_group_list: entry('查询群组列表', '群组文件', 1, 5, 3),
        mbox_group_listshare: entry('查询群组文件库列表', '群组文件', 1, 5, 3),
      },
    },
  };
}

function toToml(config) {
  const lines = ['[batch_operations]'];
  for (const [k, v] of Object.entries(config.batch_operations)) lines.push(`${k} = ${v}`);
  const numbers = (e) => [`rate = ${e.rate}`, `capacity = ${e.capacity}`, `concurrency = ${e.concurrency}`];
  lines.push('', '[api_rate_limit.default]', ...numbers(config.api_rate_limit.default));
  for (const [word, e] of Object.entries(config.api_rate_limit.paths ?? {})) {
    lines.push('', `[api_rate_limit.paths.${word}]`, ...numbers(e));
  }
  return lines.join('\n') + '\n';
}

class CommandError extends Error {}
const fail = (text) => { throw new CommandError(text); };
const u32 = (args, key, command) => {
  if (!(key in args)) fail(`invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`);
  const v = args[key];
  if (!Number.isInteger(v) || v < 0 || v > 4294967295) fail(`invalid args \`${key}\` for command \`${command}\`: invalid value`);
  return v;
};

let savedConfig = null;

const standinUser = { user_id: 1, username: '测试用户', email: 'standin@example.com' };

const commands = {
  // A signed-in maker-service session, so the pages open on the dashboard.
  auth_check: () => true,
  auth_refresh_session: () => ({ user: standinUser }),
  auth_logout: () => null,
  get_db_path: () => path.join(dataDir(), 'vextral.db'),
  get_data_path: () => ({ current_path: dataDir(), default_path: defaultDir, is_custom: state.customDir !== null }),
  set_data_path: ({ newPath }) => {
    if (typeof newPath !== 'string') fail('invalid args `newPath` for command `set_data_path`: expected a string');
    if (!fs.existsSync(newPath)) fail('目标目录不存在');
    state.customDir = newPath;
    return null;
  },
  reset_data_path: () => { state.customDir = null; return null; },
  get_storage_info: () => {
    const dbFile = path.join(dataDir(), 'vextral.db');
    const task = state.taskLogRows * 256;
    const system = dirSize(logsDir);
    return {
      total_size: dirSize(dataDir()) + task,
      db_size: fs.existsSync(dbFile) ? fs.statSync(dbFile).size : 0,
      log_size: task + system,
      task_log_size: task,
      system_log_size: system,
      tables: [],
    };
  },
  cleanup_logs: (args) => {
    const days = u32(args, 'days', 'cleanup_logs');
    const keep = days === 0 ? 0 : Math.min(state.recentTaskLogRows, state.taskLogRows);
    const deleted = state.taskLogRows - keep;
    state.taskLogRows = keep;
    return { total_deleted: deleted, task_logs_deleted: deleted, history_deleted: 0, sync_logs_deleted: 0, sync_files_deleted: 0 };
  },
  cleanup_system_logs: (args) => {
    u32(args, 'days', 'cleanup_system_logs');
    let freed = 0;
    for (const name of fs.readdirSync(logsDir)) {
      if (name === 'vextral.log') continue; // the file being written
      const full = path.join(logsDir, name);
      freed += fs.statSync(full).size;
      fs.unlinkSync(full);
    }
    return freed;
  },
  cleanup_all_data: ({ confirm }) => {
    if (confirm !== true) fail('需要确认操作');
    const deleted = state.taskLogRows;
    state.taskLogRows = 0;
    return { total_deleted: deleted, task_logs_deleted: 0, history_deleted: 0, sync_logs_deleted: 0, sync_files_deleted: 0 };
  },
  open_log_dir: () => fail('打开目录失败: 无图形界面'),
  get_rate_limit_config: () => (fs.existsSync(configPath()) && savedConfig ? savedConfig : builtInConfig()),
  save_rate_limit_config: ({ config }) => {
    if (!config || typeof config !== 'object' || !config.batch_operations) {
      fail('invalid args `config` for command `save_rate_limit_config`: missing field `batch_operations`');
    }
    fs.mkdirSync(dataDir(), { recursive: true });
    fs.writeFileSync(configPath(), toToml(config));
    savedConfig = config;
    return null;
  },
  reset_rate_limit_config: () => {
    fs.rmSync(configPath(), { force: true });
    savedConfig = null;
    return builtInConfig();
  },
  get_public_configs: () => ({
    contact_tag_text: '联系作者',
    contact_title: '联系我们',
    contact_description: '<b>使用中遇到问题？</b>',
    contact_email: 'help@example.com',
    contact_wechat: 'vextral-help',
    contact_url: 'javascript:alert(1)',
  }),
  window_minimize: () => null,
  window_toggle_maximize: () => null,
  window_close: () => null,
  'plugin:app|version': () => '0.1.0',
  'plugin:app|name': () => 'Vextral',
  'plugin:log|log': () => null,
  'plugin:opener|open_url': ({ url }) => ({ openInPage: url }),
  'plugin:sql|load': ({ db }) => db,
  'plugin:sql|select': () => [],
  'plugin:sql|execute': () => [0, 0],
  'plugin:sql|close': () => null,
};

function sameSecret(given, wanted) {
  const a = Buffer.from(given || '');
  const b = Buffer.from(wanted);
  return a.length === b.length && timingSafeEqual(a, b);
}

function hasCookie(req) {
  const cookies = Object.fromEntries(
    (req.headers.cookie || '').split(';').map((c) => c.trim().split('=')).filter((p) => p.length === 2),
  );
  return sameSecret(cookies[COOKIE], token);
}

// As the program: the cookie, which reaches every port of the host, opens
// nothing without the page key, and no other page's fetch gets in.
function hasSession(req) {
  const site = req.headers['sec-fetch-site'];
  if (site !== undefined && site !== 'same-origin') return false;
  return hasCookie(req) && sameSecret(req.headers['x-vextral-key'], pageKey);
}

function allowedOrigin(req, actualPort) {
  const host = req.headers.host;
  if (host !== `127.0.0.1:${actualPort}` && host !== `localhost:${actualPort}`) return false;
  const origin = req.headers.origin;
  return origin === undefined || origin === `http://${host}`;
}

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8', '.svg': 'image/svg+xml', '.woff2': 'font/woff2', '.woff': 'font/woff',
  '.png': 'image/png', '.json': 'application/json' };

function serveAsset(res, urlPath) {
  const rel = urlPath === '/' ? 'index.html' : urlPath.slice(1);
  const full = path.resolve(distDir, rel);
  if (!full.startsWith(distDir + path.sep) || !fs.existsSync(full) || !fs.statSync(full).isFile()) {
    res.writeHead(404).end('not found');
    return;
  }
  res.writeHead(200, { 'Content-Type': TYPES[path.extname(full)] || 'application/octet-stream' });
  res.end(fs.readFileSync(full));
}

function sendEvent(name, payload) {
  const frame = `event: ${name}\ndata: ${JSON.stringify(payload)}\n\n`;
  for (const res of clients) res.write(frame);
}

const server = createServer((req, res) => {
  const actualPort = server.address().port;
  if (!allowedOrigin(req, actualPort)) {
    res.writeHead(403).end('forbidden');
    return;
  }
  const url = new URL(req.url, `http://${req.headers.host}`);
  if (url.pathname === '/' && url.searchParams.has('token')) {
    if (url.searchParams.get('token') !== token) {
      res.writeHead(403).end('forbidden');
      return;
    }
    handoverCode = randomBytes(32).toString('hex');
    res.writeHead(303, {
      'Set-Cookie': `${COOKIE}=${token}; HttpOnly; SameSite=Strict; Path=/`,
      Location: `/#handover=${handoverCode}`,
    });
    res.end();
    return;
  }
  // As the program: the swap's code and the cookie fetch the page key, once.
  if (url.pathname === '/page-key') {
    const code = url.searchParams.get('code') || '';
    const fetchSite = req.headers['sec-fetch-site'];
    if (!hasCookie(req) || (fetchSite !== undefined && fetchSite !== 'same-origin') || !handoverCode || !sameSecret(code, handoverCode)) {
      res.writeHead(403, { 'Content-Type': 'application/json' }).end(JSON.stringify('交接码无效或已用过'));
      return;
    }
    handoverCode = '';
    res.writeHead(200, { 'Content-Type': 'application/json', 'Cache-Control': 'no-store' }).end(JSON.stringify(pageKey));
    return;
  }
  const guarded = url.pathname.startsWith('/ipc/') || url.pathname === '/events' || url.pathname.startsWith('/__test/');
  if (guarded && !hasSession(req)) {
    res.writeHead(401, { 'Content-Type': 'application/json' }).end(JSON.stringify('unauthorized'));
    return;
  }
  if (url.pathname === '/events') {
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-store' });
    res.write(': connected\n\n');
    clients.add(res);
    req.on('close', () => clients.delete(res));
    return;
  }
  if (url.pathname.startsWith('/__test/emit') && req.method === 'POST') {
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const { name, payload } = JSON.parse(body);
      sendEvent(name, payload);
      res.writeHead(200).end('null');
    });
    return;
  }
  if (url.pathname.startsWith('/ipc/')) {
    if (req.method !== 'POST' || !(req.headers['content-type'] || '').startsWith('application/json')) {
      res.writeHead(415).end('unsupported');
      return;
    }
    const name = decodeURIComponent(url.pathname.slice('/ipc/'.length));
    let body = '';
    req.on('data', (c) => (body += c));
    req.on('end', () => {
      const answer = (status, value) => {
        res.writeHead(status, { 'Content-Type': 'application/json' });
        res.end(JSON.stringify(value ?? null));
      };
      let args;
      try {
        args = JSON.parse(body || '{}');
      } catch {
        return answer(400, 'invalid JSON');
      }
      const handler = commands[name];
      if (!handler) return answer(404, `Command ${name} not found`);
      try {
        answer(200, handler(args));
      } catch (error) {
        answer(400, error instanceof CommandError ? error.message : String(error));
      }
    });
    return;
  }
  if (req.method === 'GET' && hasCookie(req)) {
    serveAsset(res, url.pathname);
    return;
  }
  res.writeHead(401).end('open the start address printed by the program');
});

server.listen(port, '127.0.0.1', () => {
  console.log(`Vextral: http://127.0.0.1:${server.address().port}/?token=${token}`);
});

// A browser's kept-alive connections would hold close() open for ever.
const stop = () => {
  server.close(() => process.exit(0));
  server.closeAllConnections();
  setTimeout(() => process.exit(0), 2000).unref();
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
