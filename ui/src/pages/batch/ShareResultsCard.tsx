// The links a bulk share made, with copying one or all of them.
import { App, Button, Table, Tag, Tooltip } from 'antd';
import { CopyOutlined, LinkOutlined } from '@ant-design/icons';
import { copyText } from '../../common/clipboard';
import { BatchSectionCard } from './BatchSectionCard';
import { allLinksText, countResults, fullLink, type BatchShareItemResult } from './shareResults';

export function ShareResultsCard({ results }: { results: BatchShareItemResult[] }) {
  const { message } = App.useApp();
  const copy = async (text: string) => {
    if (await copyText(text)) message.success('已复制到剪贴板');
    else message.error('复制失败');
  };
  const copyAll = () => {
    const text = allLinksText(results);
    if (text === null) message.warning('没有可复制的分享链接');
    else void copy(text);
  };
  const { total, success, failed, unconfirmed } = countResults(results);
  const pending = (r: BatchShareItemResult) => r.status === 'unconfirmed';
  const columns = [
    {
      title: '路径', dataIndex: 'path', width: '30%', ellipsis: { showTitle: false },
      render: (path: string) => <Tooltip title={path} mouseEnterDelay={0.5}><span>{path}</span></Tooltip>,
    },
    {
      title: '分享链接', key: 'link', width: '30%',
      render: (_: unknown, r: BatchShareItemResult) => (r.status === 'success' ? (
        <span className="batch-share-link">
          <Button size="small" type="text" icon={<CopyOutlined />} aria-label="复制链接" onClick={() => void copy(fullLink(r))} />
          <Tooltip title={fullLink(r)}><span className="batch-share-link-text">{r.link}</span></Tooltip>
        </span>
      ) : <Tag color={pending(r) ? 'orange' : 'red'}>{r.error || (pending(r) ? '未确认' : '失败')}</Tag>),
    },
    {
      title: '密码', key: 'pwd', width: 80,
      render: (_: unknown, r: BatchShareItemResult) =>
        ((r.status !== 'success' && !pending(r)) || !r.pwd ? '-' : <Tag color="blue">{r.pwd}</Tag>),
    },
    {
      title: '状态', key: 'status', width: 70,
      render: (_: unknown, r: BatchShareItemResult) =>
        (r.status === 'success' ? <Tag color="green">成功</Tag>
          : pending(r) ? <Tag color="orange">未确认</Tag> : <Tag color="red">失败</Tag>),
    },
  ];
  return (
    <BatchSectionCard title="分享结果" description={`共 ${total} 条，成功 ${success}，失败 ${failed}${unconfirmed > 0 ? `，未确认 ${unconfirmed}` : ''}`}
      icon={<LinkOutlined />}
      extra={<Button size="small" disabled={success === 0} onClick={copyAll}>复制全部链接</Button>}>
      <Table className="batch-share-results" size="small" rowKey={(r) => `${r.path}-${r.status}`} columns={columns}
        dataSource={results} pagination={false} scroll={{ y: 300 }} style={{ width: '100%' }} />
    </BatchSectionCard>
  );
}
