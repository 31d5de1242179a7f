// Finds the drive's share links, with their extraction codes, in pasted text:
// one link per line, several in a line, or links buried in a promotional text.

export interface BaiduShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}

// The public share host is fixed: users paste what the drive's pages show them.
const SHARE_URL = /https?:\/\/pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
const HTTPS_PREFIX = 'https://pan.baidu.com/s/'.length;
// A label is 提取码, a full-width or ASCII colon, white space other than a line
// feed (a label and its code stand on one line) and a code of [A-Za-z0-9]+.
const LABEL = '提取码';
const FEED = 10;

// Lines are cut at line feeds only; a carriage return stays in its line and
// trimming removes it from raw_url. One pass of the link pattern over the text
// finds the links; line bounds and labels are looked up only around a link's
// line, and surls are told apart by a table over their characters in the text,
// so a large paste costs little more than the scan itself.
export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  const links = new FoundLinks(text);
  const labels = new LabelCursor(text);
  let lineStart = 0;
  let lineEnd = -1; // of the line of the links seen last; -1 before the first
  let lineCode: string | undefined; // that line's first label code, looked up once
  let firstOfLine = -1; // the entry of that line's first link

  SHARE_URL.lastIndex = 0;
  for (let m = SHARE_URL.exec(text); m; m = SHARE_URL.exec(text)) {
    const at = m.index;
    if (at > lineEnd) {
      if (firstOfLine >= 0) takeCodeBelow(text, links, labels, firstOfLine, lineEnd, at);
      // Both scans stop at a line feed: together they read each linked line once.
      lineStart = at;
      while (lineStart > lineEnd + 1 && text.charCodeAt(lineStart - 1) !== FEED) lineStart--;
      lineEnd = at + m[0].length;
      while (lineEnd < text.length && text.charCodeAt(lineEnd) !== FEED) lineEnd++;
      lineCode = undefined;
      firstOfLine = -1;
    }
    const surl = m[1];
    const surlStart = at + HTTPS_PREFIX - (text.charCodeAt(at + 4) === 115 ? 0 : 1); // "https" or "http"
    let entry = links.find(surl, surlStart);
    if (entry < 0) {
      lineCode ??= labels.codeIn(lineStart, lineEnd) ?? '';
      entry = links.add(surl, m[2] ?? lineCode, lineStart, lineEnd);
    }
    if (firstOfLine < 0) firstOfLine = entry;
  }
  if (firstOfLine >= 0) takeCodeBelow(text, links, labels, firstOfLine, lineEnd, text.length);
  return links.output();
}

// A code alone on the line below `lineEnd` belongs to the first link of the
// line above when that link has none; `nextLink` is where the next link starts.
function takeCodeBelow(text: string, links: FoundLinks, labels: LabelCursor, first: number, lineEnd: number,
  nextLink: number) {
  if (links.pwd[first] !== '' || lineEnd >= text.length) return;
  const feed = text.indexOf('\n', lineEnd + 1);
  const end = feed === -1 ? text.length : feed;
  if (nextLink < end) return;
  const code = labels.codeIn(lineEnd + 1, end);
  if (code !== undefined) links.pwd[first] = code;
}

function isAlnum(c: number) {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

// JavaScript's \s without the line feed.
function isLabelSpace(c: number) {
  return c === 32 || (c >= 9 && c <= 13 && c !== FEED) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a)
    || c === 0x2028 || c === 0x2029 || c === 0x202f || c === 0x205f || c === 0x3000 || c === 0xfeff;
}

// The labels of the text, for line ranges that only move forward: a label
// found ahead is kept for its own line, so the text is searched for labels at
// most once.
class LabelCursor {
  private searched = false;
  private at = -1; // where the next label's word stands, -1 when there is none
  private code = '';

  constructor(private readonly text: string) {}

  // The code of the first label within [start, end).
  codeIn(start: number, end: number): string | undefined {
    if (!this.searched || (this.at >= 0 && this.at < start)) this.search(start);
    return this.at >= 0 && this.at < end ? this.code : undefined;
  }

  private search(from: number) {
    const { text } = this;
    this.searched = true;
    for (let at = text.indexOf(LABEL, from); at !== -1; at = text.indexOf(LABEL, at + LABEL.length)) {
      let i = at + LABEL.length;
      const colon = text.charCodeAt(i);
      if (colon !== 0xff1a && colon !== 58) continue;
      while (isLabelSpace(text.charCodeAt(++i)));
      let end = i;
      while (isAlnum(text.charCodeAt(end))) end++;
      if (end > i) {
        this.at = at;
        this.code = text.slice(i, end);
        return;
      }
    }
    this.at = -1;
  }
}

// Surls differ most in their last characters; the table hashes those and the
// length, and a hit is confirmed by comparing the whole surl.
const HASHED_TAIL = 8;

// The first occurrence of each surl, with an open-addressing table from the
// hash of the surl's characters in the text to its entry.
class FoundLinks {
  readonly surl: string[] = [];
  readonly pwd: string[] = [];
  private lines = new Int32Array(2 * 256); // start and end of each entry's line
  private hashes = new Int32Array(256);
  private slots = new Int32Array(512); // entry + 1, 0 for a free slot
  private hashed = 0; // the hash of the surl looked up last

  constructor(private readonly text: string) {}

  find(surl: string, start: number) {
    const { text } = this;
    const end = start + surl.length;
    let h = Math.imul(0x811c9dc5 ^ surl.length, 0x01000193);
    for (let i = Math.max(start, end - HASHED_TAIL); i < end; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
    this.hashed = h;
    const mask = this.slots.length - 1;
    for (let slot = h & mask; ; slot = (slot + 1) & mask) {
      const entry = this.slots[slot] - 1;
      if (entry < 0 || (this.hashes[entry] === h && this.surl[entry] === surl)) return entry;
    }
  }

  // After a `find` of the same surl that found none.
  add(surl: string, pwd: string, lineStart: number, lineEnd: number) {
    const entry = this.surl.length;
    if (entry === this.hashes.length) {
      this.hashes = grown(this.hashes);
      this.lines = grown(this.lines);
    }
    this.surl.push(surl);
    this.pwd.push(pwd);
    this.hashes[entry] = this.hashed;
    this.lines[2 * entry] = lineStart;
    this.lines[2 * entry + 1] = lineEnd;
    if (2 * (entry + 1) > this.slots.length) {
      this.slots = new Int32Array(2 * this.slots.length);
      for (let e = 0; e < entry; e++) this.place(e);
    }
    this.place(entry);
    return entry;
  }

  output(): BaiduShareLink[] {
    const out: BaiduShareLink[] = new Array(this.surl.length);
    for (let entry = 0; entry < out.length; entry++) {
      out[entry] = { surl: this.surl[entry], pwd: this.pwd[entry],
        raw_url: this.text.slice(this.lines[2 * entry], this.lines[2 * entry + 1]).trim() };
    }
    return out;
  }

  private place(entry: number) {
    const mask = this.slots.length - 1;
    let slot = this.hashes[entry] & mask;
    while (this.slots[slot] !== 0) slot = (slot + 1) & mask;
    this.slots[slot] = entry + 1;
  }
}

function grown(array: Int32Array) {
  const bigger = new Int32Array(array.length * 2);
  bigger.set(array);
  return bigger;
}
