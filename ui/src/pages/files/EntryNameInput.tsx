// The name field of 新建文件夹 and 重命名: a name over the drive's length limit
// is marked as it is typed, with the limit and its length below the field.
import { Input, type InputProps } from 'antd';
import { MAX_NAME_LENGTH, nameLength, tooLongText } from './entryName';

export function EntryNameInput({ value, ...rest }: InputProps & { value: string }) {
  const tooLong = nameLength(value) > MAX_NAME_LENGTH;
  return (
    <>
      <Input value={value} status={tooLong ? 'error' : undefined} {...rest} />
      {tooLong && <div className="entry-name-problem" role="alert">{tooLongText(value)}</div>}
    </>
  );
}
