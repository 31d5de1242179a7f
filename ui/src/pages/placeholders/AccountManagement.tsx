import { PagePlaceholder } from '../../dashboard/PagePlaceholder';
import type { ProviderTab } from '../../dashboard/pageIds';

export default function AccountManagement({ activeProviderTab }: { activeProviderTab: ProviderTab }) {
  return <PagePlaceholder text={activeProviderTab === 'baidu' ? '账户管理即将上线' : '夸克网盘账户管理即将上线'} />;
}
