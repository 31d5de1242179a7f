import { PagePlaceholder } from '../../dashboard/PagePlaceholder';
import type { ProviderTab } from '../../dashboard/pageIds';

export default function ShareManagementPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  return <PagePlaceholder text={activeProviderTab === 'baidu' ? '分享管理即将上线' : '夸克网盘分享管理即将上线'} />;
}
