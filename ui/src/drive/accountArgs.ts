// The account's part of a drive command's arguments. It leads every command's
// body, in this order, and carries only what the command reads: the cookies,
// and the bdstoken where the drive asks for it (every write, and a share link's
// verification and listing). Everything else an account value holds (its uk, a
// stored row's name) stays out of the body.
import type { DriveAccount, DriveAccountWith } from '../types/drive';

export const cookies = ({ bduss, stoken }: DriveAccount) => ({ bduss, stoken });

export const cookiesAndToken = ({ bduss, stoken, bdstoken }: DriveAccountWith<'bdstoken'>) => ({ bduss, stoken, bdstoken });

// What a picker lists with while no account is chosen: empty cookies, which the
// drive turns away like any signed-out caller.
export const NO_ACCOUNT: DriveAccount = Object.freeze({ bduss: '', stoken: '' });
