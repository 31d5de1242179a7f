import { PagePlaceholder } from '../../dashboard/PagePlaceholder';
import type { ProviderTab } from '../../dashboard/pageIds';

export default function FileManagementPage({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  return <PagePlaceholder text={activeProviderTab === 'baidu' ? '文件管理即将上线' : '夸克网盘文件管理即将上线'} />;
}
