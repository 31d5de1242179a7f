// Dates in Chinese, for the date pickers and dayjs formatting. Only pages that
// show dates load it (see dashboard/pages.tsx), so the first screen never does.
import dayjs from 'dayjs';
import 'dayjs/locale/zh-cn';

dayjs.locale('zh-cn');
