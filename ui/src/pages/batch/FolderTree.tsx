// The folder tree beside the picker's table: the drive root and, loaded when a
// node is first expanded, the folders below it. Selecting a node opens it.
import { useState } from 'react';
import { Tree } from 'antd';
import { listFolder } from './driveListing';

export interface FolderNode { key: string; title: string; children?: FolderNode[] }

export const ROOT_NODE: FolderNode = { key: '/', title: '全部文件' };

export function withChildren(nodes: FolderNode[], key: string, children: FolderNode[]): FolderNode[] {
  return nodes.map((node) => (node.key === key ? { ...node, children }
    : node.children ? { ...node, children: withChildren(node.children, key, children) } : node));
}

export function FolderTree({ bduss, stoken, currentPath, onPathChange }: {
  bduss: string; stoken: string; currentPath: string; onPathChange: (path: string) => void;
}) {
  const [nodes, setNodes] = useState<FolderNode[]>([ROOT_NODE]);

  // A failed listing leaves the node without children instead of retrying.
  const load = async (key: string) => {
    try {
      const folders = (await listFolder(bduss, stoken, key)).filter((entry) => entry.isdir === 1);
      setNodes((tree) => withChildren(tree, key, folders.map((f) => ({ key: f.path, title: f.server_filename }))));
    } catch (error) {
      console.error(key === ROOT_NODE.key ? '加载目录失败:' : '加载子目录失败:', error);
    }
  };

  return (
    <Tree<FolderNode> className="drive-folder-tree" treeData={nodes} defaultExpandedKeys={[ROOT_NODE.key]}
      selectedKeys={[currentPath]} loadData={(node) => load(String(node.key))}
      onSelect={(keys) => { if (keys.length > 0) onPathChange(String(keys[0])); }} />
  );
}
