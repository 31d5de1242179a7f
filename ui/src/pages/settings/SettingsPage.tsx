// Settings: where the data lives and how much room it takes, and the drive's rate limits.
// Each tab reads its data when first shown during a visit; leaving the page drops all of it.
import { Tabs } from 'antd';
import { RateLimitTab } from './RateLimitTab';
import { StorageTab } from './StorageTab';
import './SettingsPage.css';

export default function SettingsPage() {
  return (
    <div className="settings-page">
      <Tabs
        defaultActiveKey="storage"
        style={{ height: '100%' }}
        items={[
          { key: 'storage', label: '存储空间管理', children: <StorageTab /> },
          { key: 'ratelimit', label: '限流配置', children: <RateLimitTab /> },
        ]}
      />
    </div>
  );
}
