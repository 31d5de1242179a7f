// Reads the BDUSS and STOKEN values out of a pasted Cookie header.
import { asciiForm } from '../common/fullWidth';
import type { DriveAccount } from '../types/drive';

export type CookieParse = { ok: true; pair: DriveAccount } | { ok: false; error: string };

// The values go out again inside a Cookie header: a line break, a control
// character or a separator in them would change that header.
const UNSAFE = /[\u0000-\u001f\u007f;,]/;

// A cookie is ASCII only: "＝" and "；" typed by an input method mean "=" and ";".
export function parseCookieText(typed: string): CookieParse {
  const text = asciiForm(typed);
  const bduss = /BDUSS=([^;]+)/.exec(text);
  if (!bduss) return { ok: false, error: 'Cookie中未找到BDUSS，请检查输入' };
  const stoken = /STOKEN=([^;]+)/.exec(text);
  if (!stoken) return { ok: false, error: 'Cookie中未找到STOKEN，请检查输入' };
  const pair = { bduss: bduss[1].trim(), stoken: stoken[1].trim() };
  if (UNSAFE.test(pair.bduss)) return { ok: false, error: 'Cookie中的BDUSS含有换行、控制字符或分隔符，请检查输入' };
  if (UNSAFE.test(pair.stoken)) return { ok: false, error: 'Cookie中的STOKEN含有换行、控制字符或分隔符，请检查输入' };
  return { ok: true, pair };
}
