import { useEffect, useState } from 'react';
import { invoke } from '../bridge';

export interface PublicConfig {
  contact_tag_text?: string;
  contact_title?: string;
  contact_description?: string;
  contact_email?: string;
  contact_wechat?: string;
  contact_wechat_qr?: string;
  contact_qq?: string;
  contact_url?: string;
}

export const PUBLIC_CONFIG_INTERVAL_MS = 1_800_000;

// The service's public settings, read when the dashboard shows and every 30 minutes;
// a failed read keeps what was there.
export function usePublicConfig(): PublicConfig | null {
  const [config, setConfig] = useState<PublicConfig | null>(null);
  useEffect(() => {
    let alive = true;
    const read = () =>
      invoke<PublicConfig>('get_public_configs')
        .then((answer) => {
          if (alive && answer && typeof answer === 'object') setConfig(answer);
        })
        .catch(() => undefined);
    void read();
    const timer = setInterval(read, PUBLIC_CONFIG_INTERVAL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);
  return config;
}
