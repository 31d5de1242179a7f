// A Chinese input method types "＝", "；", "／" and "１．５" where ASCII is
// meant. Where only ASCII can be meant (a cookie, a number) the text is read
// in its ASCII form; where a full-width character may be wanted (a folder
// name) it is named instead of silently changed.

const FULL_WIDTH = /[\uff01-\uff5e\u3000]/g;

// Full-width forms of the ASCII characters, and the ideographic space, as ASCII.
export function asciiForm(text: string): string {
  return text.replace(FULL_WIDTH, (char) => (char === '\u3000' ? ' ' : String.fromCharCode(char.charCodeAt(0) - 0xfee0)));
}

// The first full-width form of an ASCII character in `text`, or null.
export function firstFullWidth(text: string): string | null {
  return text.match(/[\uff01-\uff5e]/)?.[0] ?? null;
}

// A number field's parser: "１．５" is read as 1.5. The number field reads the
// parser's text itself (an empty text is no value), though its type says number.
export const typedNumber = (text: string | undefined) => asciiForm(text ?? '') as unknown as number;
