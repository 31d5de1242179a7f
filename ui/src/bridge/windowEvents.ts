// Events between the pages of this window: plain custom events on `window`, no payload.

export const WindowEvent = {
  navigateToAccountManagement: 'navigate-to-account-management',
  openAddAccountModal: 'open-add-account-modal',
  accountManagementActivated: 'account-management-activated',
  baiduAccountsUpdated: 'baidu-accounts-updated',
} as const;

export type WindowEventName = (typeof WindowEvent)[keyof typeof WindowEvent];

export function dispatchWindowEvent(name: WindowEventName): void {
  window.dispatchEvent(new CustomEvent(name));
}

// Returns the function that removes the handler again.
export function onWindowEvent(name: WindowEventName, handler: () => void): () => void {
  const listener = () => handler();
  window.addEventListener(name, listener);
  return () => window.removeEventListener(name, listener);
}
