// Finds the drive's share links, with their extraction codes, in pasted text:
// one link per line, several in a line, or links buried in a promotional text.

export interface BaiduShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}

// The public share host is fixed: users paste what the drive's pages show them.
const SHARE_URL = /https?:\/\/pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
const CODE_LABEL = /提取码[：:]\s*([A-Za-z0-9]+)/g;

// Lines are cut at line feeds only; a carriage return stays in its line and
// trimming removes it from raw_url. The text is scanned once per pattern and
// each match placed on its line, which keeps a large paste fast.
export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  const starts = [0];
  for (let at = text.indexOf('\n'); at !== -1; at = text.indexOf('\n', at + 1)) starts.push(at + 1);
  const lineOf = cursor(starts);
  const lineText = (line: number) => text.slice(starts[line], line + 1 < starts.length ? starts[line + 1] - 1 : text.length);

  // By line number: arrays, since a map of a large paste costs more than its scan.
  const firstLabel: (string | undefined)[] = new Array(starts.length);
  const labelLine = cursor(starts);
  CODE_LABEL.lastIndex = 0;
  for (let m = CODE_LABEL.exec(text); m; m = CODE_LABEL.exec(text)) {
    // A label and its code stand on one line: a match across a line feed is none.
    const feed = m[0].indexOf('\n');
    if (feed !== -1) {
      CODE_LABEL.lastIndex = m.index + feed + 1;
      continue;
    }
    const line = labelLine(m.index);
    firstLabel[line] ??= m[1];
  }

  const links: BaiduShareLink[] = [];
  const bySurl = new Map<string, BaiduShareLink>();
  const firstSurl: (string | undefined)[] = new Array(starts.length);
  SHARE_URL.lastIndex = 0;
  for (let m = SHARE_URL.exec(text); m; m = SHARE_URL.exec(text)) {
    const line = lineOf(m.index);
    firstSurl[line] ??= m[1];
    if (bySurl.has(m[1])) continue;
    const link = { surl: m[1], pwd: m[2] ?? firstLabel[line] ?? '', raw_url: lineText(line).trim() };
    bySurl.set(m[1], link);
    links.push(link);
  }

  // A code alone on the next line belongs to the first link of the line above.
  firstLabel.forEach((code, line) => {
    if (code === undefined || line === 0 || firstSurl[line] !== undefined) return;
    const above = firstSurl[line - 1];
    const link = above === undefined ? undefined : bySurl.get(above);
    if (link && link.pwd === '') link.pwd = code;
  });
  return links;
}

// The line of each position, for positions that only grow.
function cursor(starts: number[]) {
  let line = 0;
  return (position: number) => {
    while (line + 1 < starts.length && starts[line + 1] <= position) line++;
    return line;
  };
}
