// A folder tree of one account: the root "全部文件", expanded, and below each
// folder its sub-folders, loaded (every page of the folder) when the folder is
// first expanded. The tree
// starts afresh when the account or `resetKey` changes. Each listing uses the
// cookies current at the time of the call. A folder may hold tens of
// thousands of sub-folders: the tree takes the height of its box and draws
// only the nodes in view.
import { useEffect, useRef, useState } from 'react';
import { Tree } from 'antd';
import { FolderOutlined } from '@ant-design/icons';
import { listWholeFolder } from './listWholeFolder';
import type { ListingFailure } from './usePagedListing';
import type { DriveAccount } from '../types/drive';
import { ellipsisTitle } from '../common/EllipsisText';
import { useBoxHeight } from '../common/useBoxHeight';
import './FolderTree.css';

export interface FolderNode { key: string; title: string; isLeaf?: boolean; children?: FolderNode[] }

export const ROOT_KEY = '/';
// The tree's height until its box is measured.
const UNMEASURED_HEIGHT_PX = 400;

const rootNode = (): FolderNode => ({ key: ROOT_KEY, title: '全部文件', isLeaf: false });

export function withChildren(nodes: FolderNode[], key: string, children: FolderNode[]): FolderNode[] {
  return nodes.map((node) => (node.key === key ? { ...node, children }
    : node.children ? { ...node, children: withChildren(node.children, key, children) } : node));
}

export function FolderTree({ account, selectedPath, onSelectPath, onFailure, leafWhenEmpty = false,
  resetKey, className }: {
  account: DriveAccount; selectedPath: string; onSelectPath: (path: string) => void;
  // `key` is the folder whose listing failed.
  onFailure: (failure: ListingFailure, key: string) => void;
  // Folders found without sub-folders become leaves (otherwise they keep an expander).
  leafWhenEmpty?: boolean; resetKey?: unknown; className?: string;
}) {
  const [nodes, setNodes] = useState<FolderNode[]>([rootNode()]);
  const [expanded, setExpanded] = useState<string[]>([ROOT_KEY]);
  const [loaded, setLoaded] = useState<string[]>([]);
  const { box, height } = useBoxHeight<HTMLDivElement>(UNMEASURED_HEIGHT_PX);
  const generation = useRef(0);
  const latest = useRef({ account, onFailure });
  latest.current = { account, onFailure };

  // The tree asks for the root itself once mounted; only a later change starts it
  // afresh: a new sign-in, not a fresh copy of the same account (a new name or photo).
  const mounted = useRef(false);
  useEffect(() => {
    if (!mounted.current) {
      mounted.current = true;
      return;
    }
    generation.current++;
    setNodes([rootNode()]);
    setExpanded([ROOT_KEY]);
    setLoaded([]);
  }, [account.bduss, account.stoken, resetKey]);

  // Always settles, so that the tree marks the folder as loaded instead of asking again.
  const load = async (key: string) => {
    const current = generation.current;
    const { account, onFailure } = latest.current;
    try {
      const answer = await listWholeFolder(account, key, () => current === generation.current);
      if (current !== generation.current) return;
      if (answer.errno !== 0) { onFailure({ errno: answer.errno }, key); return; }
      const folders = (answer.list ?? []).filter((entry) => entry.isdir === 1);
      setNodes((tree) => withChildren(tree, key, folders.map((folder) => ({
        key: folder.path, title: folder.server_filename, isLeaf: leafWhenEmpty ? undefined : false }))));
    } catch (error) {
      if (current === generation.current) onFailure({ error }, key);
    } finally {
      if (current === generation.current) setLoaded((keys) => (keys.includes(key) ? keys : [...keys, key]));
    }
  };

  return (
    <div className="folder-tree-box" ref={box}>
      <Tree<FolderNode> className={className ? `ellipsis-tree ${className}` : 'ellipsis-tree'} treeData={nodes} blockNode
        showIcon icon={<FolderOutlined />} titleRender={ellipsisTitle} height={height}
        expandedKeys={expanded} loadedKeys={loaded} onExpand={(keys) => setExpanded(keys.map(String))}
        selectedKeys={[selectedPath]} loadData={(node) => load(String(node.key))}
        onSelect={(keys) => { if (keys.length > 0) onSelectPath(String(keys[0])); }} />
    </div>
  );
}
