// The release build has no test seams: started with --automation and every
// NORVANE_TEST_* variable set, it runs as a user's program does, WebDriver
// gets no answer from it, and no seam acts.
import { test } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { freshHome, launch, repo, waitFor, visibleWindows, programPid, isRunning, closeWindows } from "../lib/harness.mjs";

const release = join(repo, "build/release/norvane");

test("the release build ignores --automation and every NORVANE_TEST_* variable", async () => {
  // No seam's name is even in the binary.
  const bytes = readFileSync(release);
  for (const name of ["NORVANE_TEST_", "--automation"]) assert.equal(bytes.indexOf(name), -1, `"${name}" is in the release binary`);

  const feedRequests = [];
  const feed = createServer((req, res) => {
    feedRequests.push(req.url);
    res.writeHead(404).end();
  });
  await new Promise((r) => feed.listen(0, "127.0.0.1", r));
  const home = freshHome();
  Object.assign(home.env, {
    NORVANE_TEST_EXIT_FILE: join(home.root, "exit-status"),
    NORVANE_TEST_SAVE_DIALOG: join(home.root, "save-answer"),
    NORVANE_TEST_SAVE_LOG: join(home.root, "save-log"),
    NORVANE_TEST_UPDATE_FEED: `http://127.0.0.1:${feed.address().port}/feed.json`,
    NORVANE_TEST_UPDATE_PUBKEY: "RWQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
  });
  const app = await launch(home, { program: release });
  try {
    // The program starts and shows its window as usual...
    await waitFor(() => visibleWindows(app.env, "Norvane").length === 1, { what: "the release build's window", timeout: 20000 });
    const pid = programPid(home, release);
    assert.ok(pid, "the release build's process");
    // ...but serves no automation session: WebDriver's commands go unanswered.
    const answer = await Promise.race([
      app.driver.getCurrentUrl().then((url) => `answered ${url}`, (e) => `refused: ${e.message}`),
      new Promise((r) => setTimeout(() => r(null), 5000)),
    ]);
    assert.ok(answer === null || answer.startsWith("refused"), `WebDriver reached the release build (${answer})`);

    closeWindows(app.env);
    await waitFor(() => !isRunning(pid), { what: "the release build to exit", timeout: 10000 });
    for (const seam of ["NORVANE_TEST_EXIT_FILE", "NORVANE_TEST_SAVE_LOG"]) {
      assert.equal(existsSync(home.env[seam]), false, `${seam} was written`);
    }
    assert.deepEqual(feedRequests, []);
  } finally {
    await app.quit();
    feed.close();
    home.cleanup();
  }
});
