// What a clean-ads run is about to delete, asked before anything is sent: the
// keywords (each one that matches nearly every name called out), the folders,
// how deep the scan goes, and the list of matches a scan found, which is all
// the run may delete.
import { Alert, Spin, Tag, Typography } from 'antd';
import { WarningOutlined } from '@ant-design/icons';
import { matchesNearlyEverything, namesAFileKind } from './keywords';
import type { CleanAdsScan } from './types';

export interface CleanAdsPlan {
  keywords: string[];
  targetDirs: string[];
  recursive: boolean;
}

// The scan behind the question: still running, its answer, or why it failed.
export type CleanAdsScanState = { state: 'scanning' } | { state: 'done'; scan: CleanAdsScan }
  | { state: 'failed'; reason: string };

export const BROAD_KEYWORD_WARNING = '该关键词几乎匹配所有文件';
export const FILE_KIND_WARNING = '该关键词是文件扩展名，会删除这一类的全部文件';
export const NOTHING_MATCHED = '未找到名称包含关键词的文件或目录，无需清理';

export function matchesHeading(scan: CleanAdsScan): string {
  const folders = scan.matches.filter((match) => match.is_dir).length;
  const files = scan.matches.length - folders;
  return `将删除以下 ${scan.matches.length} 项（${files} 个文件，${folders} 个目录）：`;
}

function ScanResult({ scan }: { scan: CleanAdsScanState }) {
  if (scan.state === 'scanning') {
    return <div className="clean-ads-scanning"><Spin size="small" /> 正在扫描匹配项，尚未删除任何文件…</div>;
  }
  if (scan.state === 'failed') return <Alert type="error" showIcon message={`扫描失败: ${scan.reason}`} />;
  const { matches, failed_folders: failed } = scan.scan;
  return (
    <>
      {failed > 0 && <Alert type="warning" showIcon message={`${failed} 个目录扫描失败，其中的文件不会被清理`} />}
      {matches.length === 0 ? <p>{NOTHING_MATCHED}</p> : (
        <>
          <div className="clean-ads-confirm-label">{matchesHeading(scan.scan)}</div>
          <ul className="clean-ads-matches" data-testid="clean-ads-matches">
            {matches.map((match) => (
              <li key={match.path}>
                {match.is_dir && <Tag color="orange">目录及其全部内容</Tag>}
                <span>{match.path}</span>
              </li>
            ))}
          </ul>
        </>
      )}
    </>
  );
}

export function CleanAdsConfirmContent({ keywords, targetDirs, recursive, scan }: CleanAdsPlan & {
  scan: CleanAdsScanState;
}) {
  return (
    <div className="clean-ads-confirm" data-testid="clean-ads-confirm">
      <p>名称包含任一关键词的文件和目录都将被删除。</p>
      <div className="clean-ads-confirm-label">关键词</div>
      <ul>
        {keywords.map((keyword) => (
          <li key={keyword}>
            <Tag color="red">{keyword}</Tag>
            {matchesNearlyEverything(keyword) ? (
              <Typography.Text type="danger"><WarningOutlined /> {BROAD_KEYWORD_WARNING}</Typography.Text>
            ) : namesAFileKind(keyword) && (
              <Typography.Text type="danger"><WarningOutlined /> {FILE_KIND_WARNING}</Typography.Text>
            )}
          </li>
        ))}
      </ul>
      <div className="clean-ads-confirm-label">目标目录</div>
      <ul>{targetDirs.map((dir) => <li key={dir}>{dir}</li>)}</ul>
      <div className="clean-ads-confirm-label">扫描范围</div>
      <p>{recursive ? '递归扫描：目标目录及其所有子目录' : '仅目标目录本身，不含子目录'}</p>
      <ScanResult scan={scan} />
    </div>
  );
}
