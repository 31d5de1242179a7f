// What the crash dialog shows of a report: the message and place of each
// fatal error, and the raw report, backtrace included, folded away for the maker.
import { Collapse } from 'antd';
import { crashSummaries, shownCrashText } from './crashText';

export function CrashReportBody({ text }: { text: string }) {
  return (
    <>
      <CrashSummaries text={text} />
      <Collapse size="small" items={[{ key: 'log', label: '完整崩溃日志', children: (
        <div className="crash-report-dialog__log">
          <pre>{shownCrashText(text)}</pre>
        </div>
      ) }]} />
    </>
  );
}

function CrashSummaries({ text }: { text: string }) {
  const summaries = crashSummaries(text);
  if (summaries.length === 0) return null;
  return (
    <ul className="crash-report-dialog__summary" data-testid="crash-summary">
      {summaries.slice(-3).map((summary, index) => (
        <li key={index}>
          <div>错误: {summary.message}</div>
          {summary.location && <div className="crash-report-dialog__where">位置: {summary.location}</div>}
        </li>
      ))}
    </ul>
  );
}
