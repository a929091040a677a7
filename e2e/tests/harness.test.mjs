// The harness ends exactly what it started: a program's whole session at its
// quit, and the display and everything else from endAll(), also inside a
// worker thread (as under Vitest, where "exit" never fires).
import { test } from "node:test";
import assert from "node:assert/strict";
import { once } from "node:events";
import { readdirSync, readFileSync } from "node:fs";
import { Worker } from "node:worker_threads";
import { isRunning } from "../lib/harness.mjs";

/** The live PIDs in process group `group` (read from /proc, ending nothing). */
function groupMembers(group) {
  return readdirSync("/proc").filter((e) => /^\d+$/.test(e)).filter((pid) => {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      return fields[0] !== "Z" && Number(fields[2]) === group;
    } catch {
      return false;
    }
  });
}

const workerSource = `
const { parentPort } = require("node:worker_threads");
(async () => {
  const h = await import(${JSON.stringify(new URL("../lib/harness.mjs", import.meta.url).href)});
  const first = await h.launch(h.freshHome());
  await first.quit();
  const second = await h.launch(h.freshHome());
  parentPort.postMessage({ firstGroup: first.group, secondGroup: second.group, pids: h.startedPids() });
  parentPort.once("message", () => {
    h.endAll();
    parentPort.postMessage({ afterEnd: h.startedPids() });
  });
})().catch((e) => parentPort.postMessage({ error: String((e && e.stack) || e) }));
`;

test("quit ends the session's group, and endAll in a worker thread ends the rest", async () => {
  const worker = new Worker(workerSource, { eval: true });
  try {
    const [running] = await once(worker, "message");
    assert.equal(running.error, undefined, running.error);
    // The first program's session, keyring included, ended at its quit.
    assert.deepEqual(groupMembers(running.firstGroup), []);
    // The display, its window manager and the second session are running.
    assert.ok(running.pids.length >= 3, `tracked: ${running.pids}`);
    assert.ok(groupMembers(running.secondGroup).length >= 4, "bus, keyring, WebDriver and the program in one group");

    worker.postMessage("end");
    const [ended] = await once(worker, "message");
    assert.deepEqual(ended.afterEnd, []);
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(groupMembers(running.secondGroup), []);
    for (const pid of running.pids) assert.equal(isRunning(pid), false, `pid ${pid} still runs`);
  } finally {
    await worker.terminate();
  }
});
