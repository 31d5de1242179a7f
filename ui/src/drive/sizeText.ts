// Size texts of the drive's listings. The files page and the picker differ on
// purpose: the page shows "-" for an empty file and runs up to TB, the picker
// shows "0 B" and stops at GB.
import { sizeText } from '../common/sizeText';

export const formatFileSize = (size: number): string => (size ? sizeText(size) : '-');

export const formatPickerSize = (size: number): string => sizeText(size, 'GB');
