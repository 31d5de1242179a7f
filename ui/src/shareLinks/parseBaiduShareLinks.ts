// Finds the drive's share links, with their extraction codes, in pasted text:
// one link per line, several in a line, or links buried in a promotional text.

export interface BaiduShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}

// The public share host is fixed: users paste what the drive's pages show them.
const SHARE_URL = /https?:\/\/pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
const CODE_LABEL = /提取码[：:]\s*([A-Za-z0-9]+)/;

interface LineScan {
  urls: { surl: string; pwd: string | undefined }[];
  labelCode: string | undefined;
}

function scanLine(line: string): LineScan {
  const urls = [];
  for (const match of line.matchAll(SHARE_URL)) {
    urls.push({ surl: match[1], pwd: match[2] });
  }
  return { urls, labelCode: CODE_LABEL.exec(line)?.[1] };
}

export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  // A carriage return stays in its line; trimming removes it from raw_url.
  const scans = text.split('\n').map((line) => ({ line, ...scanLine(line) }));
  const links: BaiduShareLink[] = [];
  const bySurl = new Map<string, BaiduShareLink>();

  for (const { line, urls, labelCode } of scans) {
    for (const url of urls) {
      if (bySurl.has(url.surl)) continue;
      const link = { surl: url.surl, pwd: url.pwd ?? labelCode ?? '', raw_url: line.trim() };
      bySurl.set(url.surl, link);
      links.push(link);
    }
  }

  // A code alone on the next line belongs to the first link of the line above.
  for (let i = 1; i < scans.length; i++) {
    const { urls, labelCode } = scans[i];
    if (urls.length > 0 || labelCode === undefined) continue;
    const above = scans[i - 1].urls[0];
    if (!above) continue;
    const link = bySurl.get(above.surl);
    if (link && link.pwd === '') link.pwd = labelCode;
  }
  return links;
}
