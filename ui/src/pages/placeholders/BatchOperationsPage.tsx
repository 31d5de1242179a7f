import { PagePlaceholder } from '../../dashboard/PagePlaceholder';
import type { ProviderTab } from '../../dashboard/pageIds';

export default function BatchOperationsPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  return <PagePlaceholder text={activeProviderTab === 'baidu' ? '批量处理即将上线' : '夸克网盘批量处理即将上线'} />;
}
