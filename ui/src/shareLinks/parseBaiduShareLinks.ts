// Finds the drive's share links, with their extraction codes, in pasted text:
// one link per line, several in a line, or links buried in a promotional text.

export interface BaiduShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}

// The public share host is fixed: users paste what the drive's pages show them.
const SHARE_URL = /https?:\/\/pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
// A label and its code stand on one line: the space between them holds no line feed.
const CODE_LABEL = /提取码[：:][^\S\n]*([A-Za-z0-9]+)/g;

interface LinkLine {
  end: number;
  code: string | undefined;
  raw: string;
  first?: BaiduShareLink;
}

// Lines are cut at line feeds only; a carriage return stays in its line and
// trimming removes it from raw_url. The text is scanned once for links; line
// bounds and labels are looked up only on a link's line and the line below
// it, so a large paste costs little more than the scan itself.
export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  const links: BaiduShareLink[] = [];
  const bySurl = new SurlIndex();
  const codeIn = labelCodes(text);
  const lineEnd = (from: number) => {
    const feed = text.indexOf('\n', from);
    return feed === -1 ? text.length : feed;
  };

  // A code alone on the next line belongs to the first link of the line above.
  const takeCodeBelow = (line: LinkLine, nextLink: number) => {
    const link = line.first;
    if (!link || link.pwd !== '' || line.end === text.length) return;
    const end = lineEnd(line.end + 1);
    if (nextLink < end) return;
    const code = codeIn(line.end + 1, end);
    if (code !== undefined) link.pwd = code;
  };

  let line: LinkLine | undefined;
  SHARE_URL.lastIndex = 0;
  for (let m = SHARE_URL.exec(text); m; m = SHARE_URL.exec(text)) {
    if (line && m.index > line.end) {
      takeCodeBelow(line, m.index);
      line = undefined;
    }
    if (!line) {
      const start = text.lastIndexOf('\n', m.index) + 1;
      const end = lineEnd(m.index);
      line = { end, code: codeIn(start, end), raw: text.slice(start, end).trim() };
    }
    let link = bySurl.get(m[1]);
    if (!link) {
      link = { surl: m[1], pwd: m[2] ?? line.code ?? '', raw_url: line.raw };
      bySurl.set(m[1], link);
      links.push(link);
    }
    line.first ??= link;
  }
  if (line) takeCodeBelow(line, text.length);
  return links;
}

// The code of the first label within [start, end), for ranges that only move
// forward: a label found ahead is kept for its own line, so the text is
// searched for labels at most once.
function labelCodes(text: string) {
  let ahead: RegExpExecArray | null | undefined;
  return (start: number, end: number) => {
    if (ahead === undefined || (ahead !== null && ahead.index < start)) {
      CODE_LABEL.lastIndex = start;
      ahead = CODE_LABEL.exec(text);
    }
    return ahead && ahead.index < end ? ahead[1] : undefined;
  };
}

// Links by surl, spread over small maps: one map of 10,000 surls costs several
// times the whole scan, as each growth past a few thousand entries takes a
// large allocation; sixteen small maps stay below that.
class SurlIndex {
  private readonly maps = Array.from({ length: 16 }, () => new Map<string, BaiduShareLink>());

  get(surl: string) {
    return this.mapOf(surl).get(surl);
  }

  set(surl: string, link: BaiduShareLink) {
    this.mapOf(surl).set(surl, link);
  }

  // The last character of a surl varies most: a cheap, even spread.
  private mapOf(surl: string) {
    return this.maps[surl.charCodeAt(surl.length - 1) & 15];
  }
}
