// One row of the table of targets that script/test prints at its end and
// writes to build/bench-summary.txt (the same line as bench/figure.h prints):
//   figure| <what is measured> | <target> | <measured> | met|missed
// A missed target is listed, never a failure.
export function reportFigure(figure, target, measured, met) {
  console.log(`figure| ${figure} | ${target} | ${measured} | ${met ? 'met' : 'missed'}`);
  return met;
}

// A ratio against its baseline that must stay at or under `limit`.
export function reportRatio(figure, ratio, limit) {
  return reportFigure(figure, `<= ${limit}x`, `${ratio.toFixed(3)}x`, ratio <= limit);
}
