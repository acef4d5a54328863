// One row of the table that `make bench` prints at its end (scripts/bench-summary): the work,
// Tavo's figure, its peer's, the ratio Tavo over peer and the goal, added to the file that
// TAVO_BENCH_SUMMARY names; without it nothing is written.

import fs from 'node:fs';

export function addSummaryRow(work, tavo, peer, ratio, goal) {
  const file = process.env.TAVO_BENCH_SUMMARY;
  if (!file) return;
  fs.appendFileSync(file, `${[work, tavo, peer, ratio.toFixed(2), goal || '-'].join('\t')}\n`);
}
