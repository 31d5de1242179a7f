// The records the share-link transfer and smart-link tabs send and receive.
import type { BaiduShareLink } from '../../../shareLinks/parseBaiduShareLinks';
import type { DriveAccountWith } from '../../../types/drive';

export type { BaiduShareLink };

// An account the links are saved into, with the folder they go to.
export interface BaiduTransferTargetAccount extends DriveAccountWith<'uk' | 'bdstoken'> {
  username: string;
  save_path: string;
}

export interface SmartLinkConfig {
  input_text: string;
  links: BaiduShareLink[];
  target_accounts: BaiduTransferTargetAccount[];
  share_period: number;
  share_pwd: string;
}

export interface LinkMapping {
  original_surl: string;
  original_pwd: string;
  new_link: string;
  new_pwd: string;
  new_shareid: number;
  save_path: string;
  // "success", "error", "skipped" (the save folder already held every entry)
  // or "unconfirmed" (an answer was lost; a share may stand with new_pwd)
  status: string;
  error: string | null;
}

export interface SmartLinkAccountResult {
  uk: number;
  username: string;
  link_mappings: LinkMapping[];
  output_text: string;
}

export interface SmartLinkResult {
  account_results: SmartLinkAccountResult[];
}
