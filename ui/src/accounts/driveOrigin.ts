// The drive's web address, as the help texts show it to the user.
export const DRIVE_WEB_ORIGIN = 'https://pan.baidu.com';
