import { PagePlaceholder } from '../../dashboard/PagePlaceholder';
import type { ProviderTab } from '../../dashboard/pageIds';

export default function AutoSyncPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  return <PagePlaceholder text={activeProviderTab === 'baidu' ? '自动同步即将上线' : '夸克网盘自动同步即将上线'} />;
}
