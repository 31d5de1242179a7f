// What a clean-ads run is about to delete, asked before anything is sent: the
// keywords (each one that matches nearly every name called out), the folders
// and how deep the scan goes.
import { Tag, Typography } from 'antd';
import { WarningOutlined } from '@ant-design/icons';
import { matchesNearlyEverything, namesAFileKind } from './keywords';

export interface CleanAdsPlan {
  keywords: string[];
  targetDirs: string[];
  recursive: boolean;
}

export const BROAD_KEYWORD_WARNING = '该关键词几乎匹配所有文件';
export const FILE_KIND_WARNING = '该关键词是文件扩展名，会删除这一类的全部文件';

export function CleanAdsConfirmContent({ keywords, targetDirs, recursive }: CleanAdsPlan) {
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
    </div>
  );
}
