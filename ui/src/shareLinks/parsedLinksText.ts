// What a parse tells the user: how many links it took and, when a link was
// named more than once, that the repetitions were left out and which code won.
export function parsedLinksText(taken: number, mentioned: number): string {
  const repeated = mentioned - taken;
  const base = `已解析 ${taken} 个分享链接`;
  return repeated > 0 ? `${base}，忽略 ${repeated} 个重复的链接（同一链接只保留第一次出现及其提取码）` : base;
}
