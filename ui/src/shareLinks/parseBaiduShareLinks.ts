// Finds the drive's share links, with their extraction codes, in pasted text:
// one link per line, several in a line, or links buried in a promotional text.

export interface BaiduShareLink {
  surl: string;
  pwd: string;
  raw_url: string;
}

// The public share host is fixed: users paste what the drive's pages show them,
// with or without the scheme (a chat program often drops it).
const SHARE_URL = /(?:https?:\/\/)?pan\.baidu\.com\/s\/([A-Za-z0-9_-]+)(?:\?pwd=([A-Za-z0-9]+))?/g;
// A label is 提取码, a full-width or ASCII colon, white space other than a line
// feed (a label and its code stand on one line) and a code of [A-Za-z0-9]+.
const LABEL = '提取码';

// Lines are cut at line feeds only; a carriage return stays in its line and
// trimming removes it from raw_url. One pass of the link pattern over the text
// finds the links; a line's bounds are found once, from the end of the line
// before (most links stand on the next line or the one after), labels are
// searched for once each, and surls are told apart by a table of hashes, so a
// large paste costs little more than the scan itself.
export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  const links = new FirstLinks(text.length);
  const labels = new LabelCursor(text);
  let lineStart = 0;
  let lineEnd = -1; // of the line of the links seen last; -1 before the first
  let lineCode: string | undefined; // that line's first label code, looked up once
  let raw: string | undefined; // that line, trimmed
  let first: BaiduShareLink | null = null; // that line's first link

  SHARE_URL.lastIndex = 0;
  for (let m = SHARE_URL.exec(text); m; m = SHARE_URL.exec(text)) {
    const at = m.index;
    if (at > lineEnd) {
      // The line below the last one: the link's own line, or a line that may give the last line's first link its code.
      const below = lineEndAt(text, lineEnd + 1);
      if (at < below) {
        lineStart = lineEnd + 1;
        lineEnd = below;
      } else {
        if (first !== null && first.pwd === '') first.pwd = labels.codeIn(lineEnd + 1, below);
        const next = lineEndAt(text, below + 1);
        if (at < next) {
          lineStart = below + 1;
          lineEnd = next;
        } else {
          lineStart = text.lastIndexOf('\n', at) + 1;
          lineEnd = lineEndAt(text, SHARE_URL.lastIndex);
        }
      }
      lineCode = undefined;
      raw = undefined;
      first = null;
    }
    const surl = m[1];
    let link = links.find(surl);
    if (link === undefined) {
      const pwd = m[2] ?? (lineCode ??= labels.codeIn(lineStart, lineEnd));
      raw ??= trimmed(text, lineStart, lineEnd);
      link = links.add({ surl, pwd, raw_url: raw });
    }
    first ??= link;
  }
  if (first !== null && first.pwd === '' && lineEnd < text.length) {
    first.pwd = labels.codeIn(lineEnd + 1, lineEndAt(text, lineEnd + 1));
  }
  return links.all;
}

// How many links the text names, a link named again counted each time: what
// parseBaiduShareLinks leaves out of these are the repetitions.
export function countShareLinkMentions(text: string): number {
  return text.match(SHARE_URL)?.length ?? 0;
}

function lineEndAt(text: string, from: number) {
  const feed = text.indexOf('\n', from);
  return feed === -1 ? text.length : feed;
}

// What String.prototype.trim leaves of [start, end), a range without line feeds.
function trimmed(text: string, start: number, end: number) {
  while (start < end && isLabelSpace(text.charCodeAt(start))) start++;
  while (end > start && isLabelSpace(text.charCodeAt(end - 1))) end--;
  return text.slice(start, end);
}

function isAlnum(c: number) {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

// JavaScript's \s without the line feed; the common characters leave early.
function isLabelSpace(c: number) {
  if (c < 0xa0) return c === 32 || (c >= 9 && c <= 13 && c !== 10);
  if (c > 0x3000) return c === 0xfeff;
  return c === 0xa0 || c === 0x1680 || (c >= 0x2000 && (c <= 0x200a || c === 0x2028 || c === 0x2029 || c === 0x202f
    || c === 0x205f || c === 0x3000));
}

// The labels of the text, for line ranges that only move forward: a label
// found ahead is kept for its own line, so the text is searched for labels at
// most once.
class LabelCursor {
  private at = -2; // where the next label's word stands: -1 when there is none, -2 before the first search
  private codeStart = 0;
  private codeEnd = 0;
  private code = ''; // made when first asked for

  constructor(private readonly text: string) {}

  // The code of the first label within [start, end), '' when there is none.
  codeIn(start: number, end: number): string {
    if (this.at === -2 || (this.at !== -1 && this.at < start)) this.search(start);
    if (this.at === -1 || this.at >= end) return '';
    if (this.code === '') this.code = this.text.slice(this.codeStart, this.codeEnd);
    return this.code;
  }

  private search(from: number) {
    const { text } = this;
    this.code = '';
    for (let at = text.indexOf(LABEL, from); at !== -1; at = text.indexOf(LABEL, at + LABEL.length)) {
      let i = at + LABEL.length;
      const colon = text.charCodeAt(i);
      if (colon !== 0xff1a && colon !== 58) continue;
      while (isLabelSpace(text.charCodeAt(++i)));
      let end = i;
      while (isAlnum(text.charCodeAt(end))) end++;
      if (end > i) {
        this.at = at;
        this.codeStart = i;
        this.codeEnd = end;
        return;
      }
    }
    this.at = -1;
  }
}

// Surls differ most in their last characters; the table hashes those and the
// length, and a hit is confirmed by comparing the whole surl.
const HASHED_TAIL = 4;
// The shortest link, "pan.baidu.com/s/" and one character, bounds how many a
// text holds, so the table is made once at its full size.
const SHORTEST_LINK = 17;

// The first occurrence of each surl, with an open-addressing table from the
// hash of the surl to its link.
class FirstLinks {
  readonly all: BaiduShareLink[] = [];
  private readonly hashes: Int32Array; // of each link in `all`
  private readonly slots: Int32Array; // index + 1 in `all`, 0 for a free slot; at most half are taken
  private slot = 0; // where the surl looked up last would go
  private hashed = 0; // and its hash

  constructor(textLength: number) {
    const most = Math.ceil(textLength / SHORTEST_LINK);
    this.hashes = new Int32Array(most);
    this.slots = new Int32Array(2 ** Math.ceil(Math.log2(2 * most + 2)));
  }

  find(surl: string): BaiduShareLink | undefined {
    const n = surl.length;
    let h = Math.imul(0x811c9dc5 ^ n, 0x01000193);
    for (let i = n > HASHED_TAIL ? n - HASHED_TAIL : 0; i < n; i++) h = Math.imul(h ^ surl.charCodeAt(i), 0x01000193);
    const mask = this.slots.length - 1;
    let slot = h & mask;
    for (let entry = this.slots[slot]; entry !== 0; slot = (slot + 1) & mask, entry = this.slots[slot]) {
      if (this.hashes[entry - 1] === h && this.all[entry - 1].surl === surl) return this.all[entry - 1];
    }
    this.slot = slot;
    this.hashed = h;
    return undefined;
  }

  // Right after a `find` of the same surl that found none.
  add(link: BaiduShareLink) {
    const entry = this.all.length;
    this.all.push(link);
    this.hashes[entry] = this.hashed;
    this.slots[this.slot] = entry + 1;
    return link;
  }
}
