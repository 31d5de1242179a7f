// A stored drive account, as the interface reads it from the accounts table.
export interface BaiduAccount {
  uk: number;
  username: string;
  photo: string | null;
  bduss: string;
  stoken: string;
  last_login_at: number;
  created_at: number;
  updated_at: number;
  is_active: number;
}

// A file or folder of the drive.
export interface FileItem {
  fs_id: number;
  server_filename: string;
  isdir: number;
  size: number;
  path: string;
  server_mtime?: number;
  md5?: string;
  category?: number;
}

// What the drive says about an account: who it is, its membership and its quota.
export interface BaiduAccountInfo {
  uk: number;
  username: string;
  photo: string | null;
  bduss: string;
  stoken: string;
  is_vip: number;
  is_svip: number;
  used: number;
  total: number;
  is_valid: boolean;
}
