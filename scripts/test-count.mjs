// Counts one suite's results from what its runner wrote, for the closing
// line of scripts/test-all.sh. Each kind reads its runner's own figures:
//   ctest      CTest's console log (its summary and "did not run" list)
//   vitest     Vitest's JSON report
//   node-test  node --test's TAP stream (its final summary only)
//   status     the exit status alone: one test
// A suite that exited non-zero without a counted failure counts one failure,
// and so does output that cannot be read: a suite never disappears.
//
// CLI: test-count.mjs count KIND FILE EXIT_STATUS  prints "PASSED FAILED";
//      test-count.mjs close COUNT_FILE...          prints the closing line and
//      exits non-zero when anything failed.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

function ctest(text) {
  // "50% tests passed, 2 tests failed out of 4". The total leaves out disabled
  // tests and includes skipped ones (which CTest files under passed); a test
  // whose binary cannot start is "Not Run" and is among the failed.
  const summaries = [...text.matchAll(/^\d+% tests passed, (\d+) tests? failed out of (\d+)$/gm)];
  if (summaries.length === 0) return null;
  const [, failed, total] = summaries[summaries.length - 1];
  const notRun = text.match(/^The following tests did not run:\n((?:\t.*\n?)*)/m)?.[1] ?? "";
  const skipped = (notRun.match(/\(Skipped\)$/gm) ?? []).length;
  return { passed: +total - +failed - skipped, failed: +failed };
}

function vitest(text) {
  const report = JSON.parse(text);
  // A file that fails outside its tests (an import that throws, a failing
  // hook) reports no failed test of its own: count it as one more.
  const fileOnly = report.testResults.filter(
    (file) => file.status === "failed" && !file.assertionResults.some((t) => t.status === "failed"),
  ).length;
  return { passed: report.numPassedTests, failed: report.numFailedTests + fileOnly };
}

function nodeTest(text) {
  // The runner's summary closes the stream; a test's own output comes before
  // it, so only the last block of summary lines is read.
  const lines = text.trimEnd().split("\n");
  const start = lines.findLastIndex((line) => /^# tests \d+$/.test(line));
  if (start < 0) return null;
  const figures = {};
  for (const line of lines.slice(start)) {
    const m = line.match(/^# (\w+) (\d+)/);
    if (m) figures[m[1]] = +m[2];
  }
  if (figures.pass === undefined || figures.fail === undefined) return null;
  // Timed-out tests and those cut off with their file are "cancelled".
  return { passed: figures.pass, failed: figures.fail + (figures.cancelled ?? 0) };
}

const kinds = { ctest, vitest, "node-test": nodeTest, status: () => ({ passed: 1, failed: 0 }) };

/** Counts one suite. `text` is null when the runner wrote nothing. */
export function countSuite(kind, text, exitStatus) {
  const read = kinds[kind];
  if (!read) throw new Error(`unknown suite kind "${kind}"`);
  let counts = null;
  if (kind === "status") counts = exitStatus === 0 ? { passed: 1, failed: 0 } : { passed: 0, failed: 1 };
  else if (text !== null) {
    try {
      counts = read(text);
    } catch {
      counts = null;
    }
  }
  counts ??= { passed: 0, failed: 1 };
  if (exitStatus !== 0 && counts.failed === 0) counts = { ...counts, failed: 1 };
  return counts;
}

/** The closing line and exit status over every suite's counts. */
export function closing(suites) {
  const passed = suites.reduce((n, s) => n + s.passed, 0);
  const failed = suites.reduce((n, s) => n + s.failed, 0);
  return { line: `${passed} passed, ${failed} failed`, exitStatus: failed === 0 && suites.length > 0 ? 0 : 1 };
}

function readOrNull(file) {
  try {
    return readFileSync(file, "utf8");
  } catch {
    return null;
  }
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [command, ...args] = process.argv.slice(2);
  if (command === "count") {
    const [kind, file, exitStatus] = args;
    const { passed, failed } = countSuite(kind, readOrNull(file), Number(exitStatus));
    console.log(passed, failed);
  } else if (command === "close") {
    // Each file holds one suite's "PASSED FAILED"; a missing or garbled one fails.
    const suites = args.map((file) => {
      const m = readOrNull(file)?.match(/^(\d+) (\d+)\s*$/);
      return m ? { passed: +m[1], failed: +m[2] } : { passed: 0, failed: 1 };
    });
    const { line, exitStatus } = closing(suites);
    console.log(line);
    process.exitCode = exitStatus;
  } else {
    console.error("usage: test-count.mjs count KIND FILE EXIT_STATUS | close COUNT_FILE...");
    process.exitCode = 2;
  }
}
