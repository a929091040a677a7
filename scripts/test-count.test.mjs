// The closing line of scripts/test-all.sh, fed with runner outputs of every
// kind of outcome (shaped as CTest 3.25, Vitest 4 and node 20 write them).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { closing, countSuite } from "./test-count.mjs";

const ctestLog = (results, summary, extra = "") =>
  `Test project /w/build/test\n${results}\n\n${summary}\n\nTotal Test time (real) =   0.02 sec\n${extra}`;

const vitestJson = (files) => {
  const tests = files.flatMap((f) => f.tests);
  return JSON.stringify({
    numTotalTestSuites: files.length,
    numFailedTestSuites: files.filter((f) => f.status === "failed").length,
    numTotalTests: tests.length,
    numPassedTests: tests.filter((t) => t === "passed").length,
    numFailedTests: tests.filter((t) => t === "failed").length,
    numPendingTests: tests.filter((t) => t === "skipped").length,
    success: files.every((f) => f.status === "passed"),
    testResults: files.map((f) => ({
      name: f.name,
      status: f.status,
      message: f.message ?? "",
      assertionResults: f.tests.map((status, i) => ({ title: `t${i}`, status })),
    })),
  });
};

const tapSummary = ({ tests, pass, fail, cancelled = 0 }) =>
  `1..${tests}\n# tests ${tests}\n# suites 0\n# pass ${pass}\n# fail ${fail}\n# cancelled ${cancelled}\n# skipped 0\n# todo 0\n# duration_ms 1020.01\n`;

const cases = [
  {
    name: "native: all pass",
    kind: "ctest",
    exit: 0,
    text: ctestLog("1/2 Test #1: A.ok ....   Passed    0.01 sec\n2/2 Test #2: A.ok2 ....   Passed    0.01 sec", "100% tests passed, 0 tests failed out of 2"),
    want: [2, 0],
  },
  {
    name: "native: a failure",
    kind: "ctest",
    exit: 8,
    text: ctestLog("1/2 Test #1: A.ok ....   Passed\n2/2 Test #2: A.bad ....***Failed", "50% tests passed, 1 tests failed out of 2",
      "\nThe following tests FAILED:\n\t  2 - A.bad (Failed)\n"),
    want: [1, 1],
  },
  {
    name: "native: a disabled test is not a pass",
    kind: "ctest",
    exit: 0,
    text: ctestLog("1/2 Test #2: A.DISABLED_x ....***Not Run (Disabled)   0.00 sec\n2/2 Test #1: A.ok ....   Passed",
      "100% tests passed, 0 tests failed out of 1", "\nThe following tests did not run:\n\t  2 - A.DISABLED_x (Disabled)\n"),
    want: [1, 0],
  },
  {
    name: "native: a skipped test is not a pass",
    kind: "ctest",
    exit: 0,
    text: ctestLog("1/2 Test #1: A.ok ....   Passed\n2/2 Test #2: A.skip ....***Skipped",
      "100% tests passed, 0 tests failed out of 2", "\nThe following tests did not run:\n\t  2 - A.skip (Skipped)\n"),
    want: [1, 0],
  },
  {
    name: "native: a binary that cannot start fails",
    kind: "ctest",
    exit: 8,
    text: ctestLog("Could not find executable /w/build/test/tests/gone\n1/2 Test #2: B.x ....***Not Run   0.00 sec\n2/2 Test #1: A.ok ....   Passed",
      "50% tests passed, 1 tests failed out of 2", "\nThe following tests FAILED:\n\t  2 - B.x (Not Run)\nErrors while running CTest\n"),
    want: [1, 1],
  },
  {
    name: "native: no tests at all fails",
    kind: "ctest",
    exit: 8,
    text: "Test project /w/build/test\nNo tests were found!!!\nErrors while running CTest\n",
    want: [0, 1],
  },
  {
    name: "native: a test printing a summary-like line does not count",
    kind: "ctest",
    exit: 8,
    text: ctestLog("1/1 Test #1: A.bad ....***Failed\nOutput:\n100% tests passed, 0 tests failed out of 9",
      "0% tests passed, 1 tests failed out of 1"),
    want: [0, 1],
  },
  {
    name: "web: all pass",
    kind: "vitest",
    exit: 0,
    text: vitestJson([{ name: "a.test.ts", status: "passed", tests: ["passed", "passed", "skipped"] }]),
    want: [2, 0],
  },
  {
    name: "web: an import failure beside a failing test counts both",
    kind: "vitest",
    exit: 1,
    text: vitestJson([
      { name: "a.test.ts", status: "failed", tests: ["passed", "failed"] },
      { name: "b.test.ts", status: "failed", message: "Cannot find module './nope'", tests: [] },
    ]),
    want: [1, 2],
  },
  {
    name: "web: a report that is not JSON fails",
    kind: "vitest",
    exit: 1,
    text: "Error: failed to load config",
    want: [0, 1],
  },
  {
    name: "e2e: all pass",
    kind: "node-test",
    exit: 0,
    text: `TAP version 13\nok 1 - boot\n${tapSummary({ tests: 1, pass: 1, fail: 0 })}`,
    want: [1, 0],
  },
  {
    name: "e2e: a timed-out test is cancelled, and fails",
    kind: "node-test",
    exit: 1,
    text: `TAP version 13\nok 1 - a\nnot ok 2 - b\n  ---\n  failureType: 'testTimeoutFailure'\n  ...\n${tapSummary({ tests: 2, pass: 1, fail: 0, cancelled: 1 })}`,
    want: [1, 1],
  },
  {
    name: "e2e: a test printing \"# pass 5\" leaves the sum alone",
    kind: "node-test",
    exit: 1,
    text: `TAP version 13\n# pass 5\n# fail 0\n# tests 7\nok 1 - prints\nnot ok 2 - bad\n${tapSummary({ tests: 2, pass: 1, fail: 1 })}`,
    want: [1, 1],
  },
  {
    name: "e2e: a runner that died before its summary fails",
    kind: "node-test",
    exit: 1,
    text: "TAP version 13\nok 1 - a\n",
    want: [0, 1],
  },
  { name: "no output written", kind: "vitest", exit: 1, text: null, want: [0, 1] },
  { name: "exit non-zero though every counted test passed", kind: "vitest", exit: 1,
    text: vitestJson([{ name: "a.test.ts", status: "passed", tests: ["passed"] }]), want: [1, 1] },
  { name: "a check that passes", kind: "status", exit: 0, text: null, want: [1, 0] },
  { name: "a check that fails", kind: "status", exit: 2, text: "error TS2451", want: [0, 1] },
];

test("each kind of suite output gives the right closing line and exit status", () => {
  for (const c of cases) {
    const counts = countSuite(c.kind, c.text, c.exit);
    assert.deepEqual([counts.passed, counts.failed], c.want, c.name);
    const { line, exitStatus } = closing([counts]);
    assert.equal(line, `${c.want[0]} passed, ${c.want[1]} failed`, c.name);
    assert.equal(exitStatus, c.want[1] === 0 ? 0 : 1, c.name);
  }
});

test("the closing line sums every suite, and fails when one failed or none ran", () => {
  assert.deepEqual(closing([{ passed: 3, failed: 0 }, { passed: 2, failed: 1 }]), { line: "5 passed, 1 failed", exitStatus: 1 });
  assert.deepEqual(closing([{ passed: 3, failed: 0 }, { passed: 2, failed: 0 }]), { line: "5 passed, 0 failed", exitStatus: 0 });
  assert.equal(closing([]).exitStatus, 1);
});

test("the command line counts files and closes over them as test-all.sh calls it", () => {
  const script = fileURLToPath(new URL("./test-count.mjs", import.meta.url));
  const dir = mkdtempSync(join(tmpdir(), "test-count-"));
  const tap = join(dir, "e2e.tap");
  writeFileSync(tap, `TAP version 13\n${tapSummary({ tests: 3, pass: 2, fail: 0, cancelled: 1 })}`);
  const e2e = execFileSync("node", [script, "count", "node-test", tap, "1"], { encoding: "utf8" });
  assert.equal(e2e.trim(), "2 1");
  writeFileSync(join(dir, "e2e.count"), e2e);
  writeFileSync(join(dir, "web.count"), "10 0\n");
  writeFileSync(join(dir, "garbled.count"), "");
  const missing = execFileSync("node", [script, "count", "vitest", join(dir, "none.json"), "0"], { encoding: "utf8" });
  assert.equal(missing.trim(), "0 1");

  const ok = spawnSync("node", [script, "close", join(dir, "web.count")], { encoding: "utf8" });
  assert.deepEqual([ok.stdout, ok.status], ["10 passed, 0 failed\n", 0]);
  const bad = spawnSync("node", [script, "close", join(dir, "web.count"), join(dir, "e2e.count"), join(dir, "garbled.count")], { encoding: "utf8" });
  assert.deepEqual([bad.stdout, bad.status], ["12 passed, 2 failed\n", 1]);
});
