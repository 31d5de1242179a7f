// The account a drive command acts as: its sign-in cookies, its uk where the
// caller knows it, and the bdstoken the drive demands of every write. The
// bdstoken is handed out per sign-in and never stored, so it joins the
// cookies only on the way to a command.
export interface DriveAccount {
  uk?: number;
  bduss: string;
  stoken: string;
  bdstoken?: string;
}

// A drive account with the parts a command cannot go without (a write's
// bdstoken, the uk its records are kept under).
export type DriveAccountWith<Part extends keyof DriveAccount> = DriveAccount & Required<Pick<DriveAccount, Part>>;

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
