// Where the time of one page load went, from a Chromium trace of it: the
// page's main thread from the navigation's start until a given moment, split
// into script compilation, script running, garbage collection, style, layout
// and paint, parsing of the document, and time the thread was idle (waiting
// for the network or the bridge); each script's compile and run time; and the
// requests in the order they were sent, with when each was sent and answered.
// Usage: node traceBreakdown.mjs <trace.json> [until-ms]
import fs from 'node:fs';
import { fileURLToPath } from 'node:url';

const KINDS = [
  ['compile', /^(v8\.compile|v8\.compileModule|V8\.Compile|V8\.ParseFunction|V8\.CollectSourcePositions|v8\.parseOnBackground|v8\.produceCache|v8\.produceModuleCache|CacheScript|v8\.deserializeOnBackground)/],
  ['script', /^(EvaluateScript|v8\.evaluateModule|FunctionCall|v8\.run|v8\.callFunction|TimerFire|EventDispatch|FireAnimationFrame|RunMicrotasks|V8\.Execute|XHRReadyStateChange|FireIdleCallback|v8\.callModuleMethod|V8\.HandleInterrupts|V8\.StackGuard|V8\.BytecodeBudgetInterrupt|V8\.FinalizeMaglev|V8\.Maglev)/],
  ['gc', /(GC|Heap|gc)/],
  ['style', /^(UpdateLayoutTree|ParseAuthorStyleSheet|RecalculateStyles|ScheduleStyleRecalculation|InvalidateLayout|StyleRecalcInvalidationTracking)/],
  ['layout', /^(Layout|UpdateLayerTree|Layerize|IntersectionObserverController)/],
  ['paint', /^(Paint|PrePaint|PaintImage|Commit|CompositeLayers|UpdateLayer|ImageDecodeTask|Decode|RasterTask)/],
  ['document', /^(ParseHTML|HTMLDocumentParser)/],
];

const kindOf = (name) => KINDS.find(([, pattern]) => pattern.test(name))?.[0] ?? 'other';

function loadTrace(file) {
  const raw = JSON.parse(fs.readFileSync(file, 'utf8'));
  return Array.isArray(raw) ? raw : raw.traceEvents;
}

// The main thread of the renderer that ran the page: the one that evaluated its scripts most.
function pageThread(events) {
  const mains = new Set(events.filter((e) => e.ph === 'M' && e.name === 'thread_name' && e.args?.name === 'CrRendererMain').map((e) => `${e.pid}:${e.tid}`));
  const busy = new Map();
  for (const e of events) {
    const id = `${e.pid}:${e.tid}`;
    if (mains.has(id) && e.name === 'EvaluateScript') busy.set(id, (busy.get(id) ?? 0) + (e.dur ?? 0));
  }
  return [...busy.entries()].sort((a, b) => b[1] - a[1])[0]?.[0];
}

function navigationStart(events, pid) {
  const starts = events.filter((e) => e.name === 'navigationStart' && String(e.pid) === pid && /^https?:/.test(e.args?.data?.documentLoaderURL ?? ''));
  return starts.at(-1)?.ts;
}

// Complete events of one thread, each with its parent and the time not spent in events nested in it.
function selfTimes(events) {
  const spans = events
    .filter((e) => e.ph === 'X' && e.dur > 0)
    .sort((a, b) => a.ts - b.ts || b.dur - a.dur)
    .map((event) => ({ event, self: event.dur, parent: null }));
  const stack = [];
  for (const span of spans) {
    while (stack.length && stack.at(-1).event.ts + stack.at(-1).event.dur <= span.event.ts) stack.pop();
    const parent = stack.at(-1);
    if (parent) {
      span.parent = parent;
      parent.self -= Math.min(span.event.dur, parent.event.ts + parent.event.dur - span.event.ts);
    }
    stack.push(span);
  }
  return spans;
}

// The script a span's running belongs to: its own url, or the nearest enclosing span's.
function scriptOf(span) {
  for (let s = span; s; s = s.parent) {
    const data = s.event.args?.data ?? s.event.args?.beginData ?? {};
    const url = data.url || data.fileName || s.event.args?.fileName;
    if (url) return url.replace(/^https?:\/\/[^/]+/, '');
  }
  return '(no script)';
}

const LONG_TASK_US = 15_000;

// What a task mostly did: its longest piece of work that is not the task's own frame.
function mainWork(task, spans) {
  let best = null;
  for (const span of spans) {
    if (span.parent === null || span.event.ts < task.event.ts || span.event.ts >= task.event.ts + task.event.dur) continue;
    if (/RunTask|SequenceManager|Receive mojo|SimpleWatcher|MessagePort|AsyncTask/.test(span.event.name)) continue;
    if (!best || span.event.dur > best.event.dur) best = span;
  }
  if (!best) return task.event.name;
  const data = best.event.args?.data ?? {};
  const detail = [data.url?.replace(/^https?:\/\/[^/]+/, ''), data.functionName, data.type].filter(Boolean).join(' ');
  return `${best.event.name}${detail ? ` ${detail}` : ''}`;
}

export function breakdown(file, { until = null } = {}) {
  const events = loadTrace(file);
  const thread = pageThread(events);
  if (!thread) throw new Error(`${file}: no page thread found`);
  const [pid, tid] = thread.split(':');
  const zero = navigationStart(events, pid);
  const end = until === null || until === undefined ? Infinity : zero + until * 1000;
  const own = events.filter((e) => String(e.pid) === pid && String(e.tid) === tid && e.ts >= zero && e.ts < end);
  const spans = selfTimes(own);
  const byKind = {};
  const byScript = {};
  const others = {};
  let busy = 0;
  for (const span of spans) {
    const self = Math.max(0, span.self) / 1000;
    const kind = kindOf(span.event.name);
    // A task's own frame is only the thread running it: what it ran is counted by kind.
    const counted = /^(RunTask|ThreadControllerImpl::RunTask|ThreadPool_RunTask|SequenceManager)/.test(span.event.name) ? 'other' : kind;
    byKind[counted] = (byKind[counted] ?? 0) + self;
    if (counted === 'other') others[span.event.name] = (others[span.event.name] ?? 0) + self;
    if (!span.parent) busy += span.event.dur / 1000;
    if (counted === 'compile' || counted === 'script') {
      const script = scriptOf(span);
      byScript[script] ??= { compile: 0, script: 0 };
      byScript[script][counted] += self;
    }
  }
  const window = (Math.min(end, Math.max(...own.map((e) => e.ts + (e.dur ?? 0)))) - zero) / 1000;
  byKind.idle = Math.max(0, window - busy);

  // Requests of the page, as its renderer saw them.
  const requests = new Map();
  for (const e of events) {
    const data = e.args?.data;
    if (!data?.requestId) continue;
    const at = (e.ts - zero) / 1000;
    if (e.name === 'ResourceSendRequest' && data.url) requests.set(data.requestId, { url: data.url.replace(/^https?:\/\/[^/]+/, ''), sent: at });
    const request = requests.get(data.requestId);
    if (!request) continue;
    if (e.name === 'ResourceReceiveResponse') request.answered = at;
    if (e.name === 'ResourceFinish') request.finished = data.finishTime ? (data.finishTime * 1e6 - zero) / 1000 : at;
  }
  const sent = [...requests.values()].filter((r) => r.sent >= 0 && r.sent < (end - zero) / 1000).sort((a, b) => a.sent - b.sent);
  // The thread's long tasks in order, each named by what it mostly ran.
  const tasks = spans
    .filter((span) => !span.parent && span.event.dur >= LONG_TASK_US)
    .map((task) => ({ at: (task.event.ts - zero) / 1000, took: task.event.dur / 1000, what: mainWork(task, spans) }));
  return { window, byKind, byScript, others, requests: sent, tasks };
}

export function printBreakdown(file, options) {
  const { window, byKind, byScript, others, requests, tasks } = breakdown(file, options);
  const ms = (x) => `${x.toFixed(0)} ms`;
  const largest = (table, n) => Object.entries(table).sort((a, b) => b[1] - a[1]).slice(0, n).map(([name, time]) => `${name} ${ms(time)}`).join(', ');
  console.log(`  main thread, ${ms(window)} from the navigation's start: ${largest(byKind, 20)}`);
  console.log(`    of other: ${largest(others, 6)}`);
  for (const [script, time] of Object.entries(byScript).sort((a, b) => b[1].compile + b[1].script - a[1].compile - a[1].script).slice(0, 8)) {
    console.log(`    ${script}: compile ${ms(time.compile)}, run ${ms(time.script)}`);
  }
  for (const t of tasks) console.log(`    task ${t.at.toFixed(0)} ms, ${t.took.toFixed(0)} ms: ${t.what}`);
  for (const r of requests) {
    const finished = r.finished === undefined ? '?' : r.finished.toFixed(0);
    console.log(`    request ${r.sent.toFixed(0)}-${finished} ms ${r.url.length > 70 ? `${r.url.slice(0, 67)}...` : r.url}`);
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [file, until] = process.argv.slice(2);
  printBreakdown(file, { until: until === undefined ? null : Number(until) });
}
