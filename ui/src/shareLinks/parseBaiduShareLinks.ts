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

// Lines are cut at line feeds only; a carriage return stays in its line and
// trimming removes it from raw_url. One pass of the link pattern over the text
// finds the links; line bounds and labels are looked up only around a link's
// line, and surls are told apart by a table over their characters in the text,
// so a large paste costs little more than the scan itself.
export function parseBaiduShareLinks(text: string): BaiduShareLink[] {
  const links = new FirstLinks(text);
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
      } else {
        if (first && first.pwd === '') first.pwd = labels.codeIn(lineEnd + 1, below) ?? '';
        lineStart = text.lastIndexOf('\n', at) + 1;
      }
      lineEnd = lineEndAt(text, at + m[0].length);
      lineCode = undefined;
      raw = undefined;
      first = null;
    }
    const surl = m[1];
    const surlStart = at + HTTPS_PREFIX - (text.charCodeAt(at + 4) === 115 ? 0 : 1); // "https" or "http"
    let link = links.find(surl, surlStart);
    if (!link) {
      if (m[2] === undefined) lineCode ??= labels.codeIn(lineStart, lineEnd) ?? '';
      raw ??= text.slice(lineStart, lineEnd).trim();
      link = links.add({ surl, pwd: m[2] ?? lineCode ?? '', raw_url: raw });
    }
    first ??= link;
  }
  if (first && first.pwd === '' && lineEnd < text.length) {
    first.pwd = labels.codeIn(lineEnd + 1, lineEndAt(text, lineEnd + 1)) ?? '';
  }
  return links.all;
}

function lineEndAt(text: string, from: number) {
  const feed = text.indexOf('\n', from);
  return feed === -1 ? text.length : feed;
}

function isAlnum(c: number) {
  return (c >= 48 && c <= 57) || (c >= 65 && c <= 90) || (c >= 97 && c <= 122);
}

// JavaScript's \s without the line feed.
function isLabelSpace(c: number) {
  return c === 32 || (c >= 9 && c <= 13 && c !== 10) || c === 0xa0 || c === 0x1680 || (c >= 0x2000 && c <= 0x200a)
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
// hash of the surl's characters in the text to its link.
class FirstLinks {
  readonly all: BaiduShareLink[] = [];
  private hashes = new Int32Array(256);
  private slots = new Int32Array(512); // index + 1 in `all`, 0 for a free slot
  private slot = 0; // where the surl looked up last would go
  private hashed = 0; // and its hash

  constructor(private readonly text: string) {}

  find(surl: string, start: number): BaiduShareLink | undefined {
    const { text } = this;
    const end = start + surl.length;
    let h = Math.imul(0x811c9dc5 ^ surl.length, 0x01000193);
    for (let i = Math.max(start, end - HASHED_TAIL); i < end; i++) h = Math.imul(h ^ text.charCodeAt(i), 0x01000193);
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
    if (entry === this.hashes.length) {
      const hashes = new Int32Array(2 * entry);
      hashes.set(this.hashes);
      this.hashes = hashes;
    }
    this.all.push(link);
    this.hashes[entry] = this.hashed;
    if (2 * (entry + 1) > this.slots.length) this.grow();
    else this.slots[this.slot] = entry + 1;
    return link;
  }

  private grow() {
    this.slots = new Int32Array(2 * this.slots.length);
    const mask = this.slots.length - 1;
    for (let entry = 0; entry < this.all.length; entry++) {
      let slot = this.hashes[entry] & mask;
      while (this.slots[slot] !== 0) slot = (slot + 1) & mask;
      this.slots[slot] = entry + 1;
    }
  }
}
