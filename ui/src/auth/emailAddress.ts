// An e-mail address as the browser's own e-mail input checks it (the living
// standard's "valid e-mail address"), so a code is asked for exactly the
// addresses that the registration form would let through.
const EMAIL_ADDRESS =
  /^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$/;

export const INVALID_EMAIL_TEXT = '请输入有效的邮箱地址';

export const isEmailAddress = (text: string): boolean => EMAIL_ADDRESS.test(text);
