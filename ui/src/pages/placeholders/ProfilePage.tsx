import { PagePlaceholder } from '../../dashboard/PagePlaceholder';

export default function ProfilePage() {
  return <PagePlaceholder text="个人信息即将上线" />;
}
