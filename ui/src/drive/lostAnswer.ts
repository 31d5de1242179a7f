// A drive write whose answer was lost once it had gone out: the command fails
// with exactly this sentence, since nobody can tell whether the drive did it.
import { errorText } from '../bridge/errorText';

export const UNCONFIRMED_TEXT = '提交后未收到应答，无法确认网盘是否已完成';

export const isUnconfirmed = (error: unknown) => errorText(error) === UNCONFIRMED_TEXT;

// What a dialog shows for it: a warning, not a failure, and the folder is read
// again so that what the drive did shows.
export const unconfirmedNotice = (verb: string) => `${verb}：${UNCONFIRMED_TEXT}，已刷新列表，请查看结果`;
