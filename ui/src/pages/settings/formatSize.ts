// Byte counts on the settings page, in units up to GB.
import { sizeText } from '../../common/sizeText';

export const formatSize = (bytes: number): string => sizeText(bytes, 'GB');
