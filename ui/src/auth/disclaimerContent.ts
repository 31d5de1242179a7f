// The line format of the service's terms: "## " and "### " headings, "- ",
// "* " and "12. " list items (one bulleted list), blank lines closing a list,
// every other line a paragraph. Nothing else is markup: the text is shown as
// text, so the service cannot place HTML in the page.

export type ContentBlock =
  | { kind: 'heading'; text: string }
  | { kind: 'paragraph'; text: string }
  | { kind: 'list'; items: string[] };

const NUMBERED = /^\d+\.\s/;

export function parseDisclaimerContent(content: string): ContentBlock[] {
  const blocks: ContentBlock[] = [];
  let items: string[] = [];
  const closeList = () => {
    if (items.length > 0) blocks.push({ kind: 'list', items });
    items = [];
  };
  for (const raw of content.split('\n')) {
    const line = raw.trim();
    if (line === '') {
      closeList();
    } else if (line.startsWith('### ')) {
      closeList();
      blocks.push({ kind: 'heading', text: line.slice(4) });
    } else if (line.startsWith('## ')) {
      closeList();
      blocks.push({ kind: 'heading', text: line.slice(3) });
    } else if (line.startsWith('- ') || line.startsWith('* ')) {
      items.push(line.slice(2));
    } else if (NUMBERED.test(line)) {
      items.push(line.replace(NUMBERED, ''));
    } else {
      closeList();
      blocks.push({ kind: 'paragraph', text: line });
    }
  }
  closeList();
  return blocks;
}

export const KIND_LABELS: Record<string, string> = {
  disclaimer: '免责声明',
  terms: '用户协议',
  privacy: '隐私政策',
};

// Within 50 px of the bottom counts as read.
export function isScrolledToEnd(area: { scrollHeight: number; scrollTop: number; clientHeight: number }): boolean {
  return area.scrollHeight - area.scrollTop <= area.clientHeight + 50;
}
