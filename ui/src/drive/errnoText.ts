// The drive's result codes as the user reads them: the back end's table of
// texts, so that a failure on the files page says why and not "errno=-12".
const TEXTS: Record<number, string> = {
  [-62]: '请求过于频繁，请稍后再试', [-30]: '目标位置已有同名文件', [-29]: '任务处理中', [-28]: '任务类型未知',
  [-27]: '文件名过长', [-26]: '分享失败', [-25]: '分享次数超过限制', [-24]: '有未完成的任务',
  [-23]: '文件数量超过限制', [-22]: '分类改变', [-21]: '其他端错误', [-20]: '任务已存在', [-19]: '用户空间已满',
  [-18]: '账号已被封禁', [-17]: '获取文件元信息失败', [-16]: '部分文件已存在于目标文件夹中',
  [-15]: '文件已存在于目标文件夹中', [-14]: 'superfile创建失败', [-13]: '非法操作', [-12]: '目录已存在',
  [-11]: '父目录不存在', [-10]: '网盘空间不足', [-9]: '文件创建失败', [-8]: '文件已存在',
  [-7]: '该分享已删除或已取消', [-6]: '请重新登录', [-5]: 'host_key和user_key无效', [-4]: '登录信息有误，请重新登录',
  [-3]: '文件不存在', [-2]: '用户不存在,请重新登录', [-1]: '由于您分享了违反相关法律法规的文件，分享功能已被禁用',
  4: '请求超时，请稍后再试', 12: '文件保存失败，请稍后重试', 105: '分享链接已失效或不存在', 130: '转存文件数超限', 31190: '文件正在被使用',
  200025: '提取码输入错误，请重试',
};

// The reason for `errno`; a code the table does not know keeps its number.
export function errnoText(errno: number): string {
  return TEXTS[errno] ?? `未知错误 (errno ${errno})`;
}

// 新建文件夹 answers -12 when the name is taken.
export function createFolderFailure(errno: number): string {
  return errno === -12 ? '已存在同名文件夹' : errnoText(errno);
}

export interface TaskItemOutcome { error_code?: number; from?: string }

// A drive task over several items: how many went through, and each failure with its reason.
export function taskOutcome(list: TaskItemOutcome[] | undefined, taskErrno: number):
  { succeeded: number; failed: number; reasons: string[] } {
  const items = list ?? [];
  const failed = items.filter((item) => (item.error_code ?? 0) !== 0);
  // With one item the name is plain from the dialog; with several, each failure names its item.
  const reasons = failed.map((item) => (items.length > 1
    ? `${(item.from ?? '').split('/').pop()}: ${errnoText(item.error_code ?? 0)}` : errnoText(item.error_code ?? 0)));
  if (reasons.length === 0 && taskErrno !== 0) reasons.push(errnoText(taskErrno));
  return { succeeded: items.length - failed.length, failed: failed.length, reasons };
}
