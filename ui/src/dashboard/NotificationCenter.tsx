// Version label and bell. Announcements and updates come with the maker-service
// client; until then the bell has nothing to show.
import { useEffect, useState } from 'react';
import { App, Tooltip } from 'antd';
import { Bell } from 'lucide-react';
import { getVersion } from '../bridge';

export function NotificationCenter() {
  const { message } = App.useApp();
  const [version, setVersion] = useState('');
  useEffect(() => {
    getVersion().then((v) => setVersion(typeof v === 'string' ? v : ''), () => undefined);
  }, []);
  return (
    <div style={{ display: 'flex', alignItems: 'center', gap: 4 }}>
      {version && (
        <Tooltip title="检查更新">
          <span
            className="title-bar__version"
            // No update check exists yet: say so rather than claim the version is the newest.
            onClick={() => message.info(`当前版本 v${version}，暂不支持检查更新`)}
          >
            v{version}
          </span>
        </Tooltip>
      )}
      <Tooltip title="通知中心">
        <button type="button" className="title-bar__icon-button" aria-label="通知中心">
          <Bell size={18} strokeWidth={1.5} />
        </button>
      </Tooltip>
    </div>
  );
}
