import { Tooltip } from 'antd';
import { closeWindow, isDesktopShell, minimizeWindow, toggleMaximizeWindow } from '../bridge';
import { AccountSelector } from './AccountSelector';
import { NotificationCenter } from './NotificationCenter';
import { ProductMark } from './ProductMark';
import { PROVIDER_TABS, type ProviderTab } from '../app/pageIds';

function WindowButtons() {
  // A browser tab has no window of ours to minimise, maximise or close.
  if (!isDesktopShell()) return null;
  const glyph = { width: 12, height: 12, viewBox: '0 0 12 12', fill: 'none', stroke: 'currentColor', strokeWidth: 1.2 };
  return (
    <div className="title-bar__window-buttons no-drag">
      <Tooltip title="最小化">
        <button type="button" className="title-bar__window-button" onClick={minimizeWindow} aria-label="最小化">
          <svg {...glyph}><path d="M1 6h10" /></svg>
        </button>
      </Tooltip>
      <Tooltip title="最大化">
        <button type="button" className="title-bar__window-button" onClick={toggleMaximizeWindow} aria-label="最大化">
          <svg {...glyph}><rect x="1.5" y="1.5" width="9" height="9" /></svg>
        </button>
      </Tooltip>
      <Tooltip title="关闭">
        <button
          type="button"
          className="title-bar__window-button title-bar__window-button--close"
          onClick={closeWindow}
          aria-label="关闭"
        >
          <svg {...glyph}><path d="M1.5 1.5l9 9M10.5 1.5l-9 9" /></svg>
        </button>
      </Tooltip>
    </div>
  );
}

export function TitleBar({
  providerTab,
  onProviderTab,
  contactTagText,
  onContact,
}: {
  providerTab: ProviderTab;
  onProviderTab: (tab: ProviderTab) => void;
  contactTagText?: string;
  onContact: () => void;
}) {
  return (
    <header className="title-bar" data-window-drag>
      <div className="title-bar__brand">
        <ProductMark />
        <span className="title-bar__name">Vextral</span>
      </div>
      <div className="title-bar__centre">
        <div className="provider-tabs no-drag" role="tablist">
          {PROVIDER_TABS.map((tab) => (
            <button
              key={tab.key}
              type="button"
              role="tab"
              aria-selected={providerTab === tab.key}
              className={`provider-tabs__tab${providerTab === tab.key ? ' provider-tabs__tab--active' : ''}`}
              onClick={() => onProviderTab(tab.key)}
            >
              {tab.label}
            </button>
          ))}
        </div>
        <div className="title-bar__selector no-drag">
          <AccountSelector disabled={providerTab !== 'baidu'} />
        </div>
      </div>
      <div className="title-bar__right">
        <div className="no-drag">
          <NotificationCenter />
        </div>
        {contactTagText && (
          <button type="button" className="title-bar__contact-tag no-drag" onClick={onContact}>
            {contactTagText}
          </button>
        )}
        <WindowButtons />
      </div>
    </header>
  );
}
