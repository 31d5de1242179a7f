// The title bar of the screens before the dashboard (sign-in, terms): the main
// window has no frame, so this strip is what moves, minimises and closes it.
import { useSyncExternalStore } from 'react';
import { Minus, Square, X } from 'lucide-react';
import { closeWindow, isDesktopShell, minimizeWindow, toggleMaximizeWindow } from '../bridge/window';
import { VextralLogo } from './VextralLogo';
import './AuthTitleBar.css';

const unchanging = () => () => undefined;

// The sign-in page drawn at build time has no window controls (it is drawn for
// a browser tab): a desktop window adds them once the page has taken it over.
const useDesktopShell = () => useSyncExternalStore(unchanging, isDesktopShell, () => false);

export function AuthTitleBar({ className }: { className?: string }) {
  const desktop = useDesktopShell();
  return (
    // data-window-drag is what the desktop window moves by; the other marks the same region.
    <div className={className ? `auth-titlebar ${className}` : 'auth-titlebar'} data-webui-drag-region data-window-drag>
      <div className="auth-titlebar-left" data-webui-drag-region>
        <VextralLogo size={18} />
        <span className="auth-titlebar-text">Vextral</span>
      </div>
      {/* A browser tab has no window of ours to minimise, maximise or close. */}
      {desktop && <div className="auth-titlebar-controls">
        <button type="button" className="auth-control-btn" title="最小化" onClick={minimizeWindow}>
          <Minus size={14} />
        </button>
        <button type="button" className="auth-control-btn" title="最大化" onClick={toggleMaximizeWindow}>
          <Square size={12} />
        </button>
        <button type="button" className="auth-control-btn auth-close-btn" title="关闭" onClick={closeWindow}>
          <X size={14} />
        </button>
      </div>}
    </div>
  );
}
