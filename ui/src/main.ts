// The entry, small so that it runs at once. It begins the round trips the first
// screen waits for, draws that screen from its build-time markup as soon as the
// answers tell which, and hands the page to the interface, whose code loads
// meanwhile.
import { answerOfStart, type StartAnswer } from './app/beginAtStart';
// The kit's styles of the first screen, generated at build time, come before the interface's own.
import 'virtual:first-screen-kit.css';
import './styles/global.css';
// The first screen's own styles: here, so they come with the page and not with the interface.
import './auth/LoginPage.css';
import './app/LoadingScreen.css';
import './common/EllipsisText.css';
import './announcements/announcements.css';
import './dashboard/Dashboard.css';
import firstScreens from 'virtual:first-screen-markup';
import { showFirstScreen } from './firstScreen/showFirstScreen';

// An answer slower than this is not waited for: the interface shows its own loading screen.
const START_WAIT_MS = 1000;

// Answers slower than this (a distant service) do not hold back the interface's code, which then loads beside them.
const LOAD_BESIDE_MS = 100;

// The drawn screen gets its frame before the interface's code runs, which holds the page for a while.
const PAINT_WAIT_MS = 100;

const LOAD_FAILED_TEXT = '界面加载失败，请刷新页面重试';

const delay = (ms: number) => new Promise<null>((resolve) => setTimeout(() => resolve(null), ms));

function answeredInTime(): Promise<StartAnswer | null> {
  return Promise.race([answerOfStart.catch(() => null), delay(START_WAIT_MS)]);
}

// This script runs as soon as it has loaded, maybe before the page below it is parsed.
function pageRoot(): Promise<HTMLElement> {
  const root = () => document.getElementById('root')!;
  if (document.readyState !== 'loading') return Promise.resolve(root());
  return new Promise((resolve) => document.addEventListener('DOMContentLoaded', () => resolve(root()), { once: true }));
}

// A hidden page draws no frames: the wait is bounded.
function painted(): Promise<unknown> {
  const frame = new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  return Promise.race([frame, delay(PAINT_WAIT_MS)]);
}

async function start() {
  // Its loading begins with the answers, overlapping the drawn screen's first frame, or when they are late.
  const loading = Promise.race([answerOfStart, delay(LOAD_BESIDE_MS)]).then(() => import('./app/mountInterface'));
  loading.catch(() => undefined);
  const [answer, root] = await Promise.all([answeredInTime(), pageRoot()]);
  const drawn = answer !== null && showFirstScreen(root, firstScreens, answer);
  if (drawn) await painted();
  const { mountInterface } = await loading.catch((failure) => {
    // Nothing drawn early may stay as if it worked.
    root.textContent = LOAD_FAILED_TEXT;
    throw failure;
  });
  mountInterface(root);
}

void start();
