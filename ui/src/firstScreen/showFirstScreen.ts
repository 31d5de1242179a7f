// Draws the first screen from its build-time markup while the interface's code
// is still loading. What is drawn is inert: the interface replaces it with the
// same screen, rendered by the same components, once it takes the page over.
import { isDesktopShell } from '../bridge/window';
import type { StartAnswer } from '../app/beginAtStart';
import { badgeName } from '../dashboard/userBadge';
import { fillUserName, type FirstScreenMarkup } from './markup';

export function showFirstScreen(root: HTMLElement, markup: FirstScreenMarkup, answer: StartAnswer): boolean {
  if (answer.screen !== 'sign-in' && answer.screen !== 'dashboard') return false;
  // Only over the page's own loading screen, never over what the interface drew.
  if (!root.querySelector(':scope > [data-boot]')) return false;
  const screen = markup[answer.screen];
  root.innerHTML = isDesktopShell() ? screen.desktop : screen.browser;
  const shown = root.firstElementChild as HTMLElement;
  shown.setAttribute('inert', '');
  shown.dataset.firstScreen = answer.screen;
  fillTexts(shown, badgeName(answer.user));
  return true;
}

function fillTexts(shown: HTMLElement, name: string) {
  const texts = document.createTreeWalker(shown, NodeFilter.SHOW_TEXT);
  for (let node = texts.nextNode(); node; node = texts.nextNode()) {
    node.nodeValue = fillUserName(node.nodeValue ?? '', name);
  }
}
