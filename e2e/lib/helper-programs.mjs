// Small GTK programs the end-to-end tests run beside Norvane (a clipboard
// owner, a drag source): built from e2e/lib/*.c into a test's home, started
// and waited for until they print "ready", and always ended by their PID.
import assert from "node:assert/strict";
import { spawn, spawnSync } from "node:child_process";
import { join } from "node:path";
import { repo } from "./harness.mjs";

const started = [];

/** Compiles e2e/lib/NAME.c into `folder`; answers the program's path. */
export function buildHelper(folder, name) {
  const out = join(folder, name);
  const cc = spawnSync("sh", ["-c", `cc -o '${out}' '${join(repo, `e2e/lib/${name}.c`)}' $(pkg-config --cflags --libs gtk+-3.0)`], { encoding: "utf8" });
  assert.equal(cc.status, 0, cc.stderr);
  return out;
}

/** Starts a helper program and resolves with its process once it prints "ready". */
export function startHelper(program, args, env) {
  const child = spawn(program, args, { env, stdio: ["ignore", "pipe", "ignore"] });
  started.push(child);
  return new Promise((resolve, reject) => {
    let out = "";
    const timer = setTimeout(() => reject(new Error(`${program} printed no "ready"`)), 15000);
    child.stdout.on("data", (d) => {
      out += d;
      if (out.includes("ready\n")) {
        clearTimeout(timer);
        resolve(child);
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`${program} ended (${code}) before "ready"`));
    });
  });
}

/** Ends one helper program if it still runs. */
export function stopHelper(child) {
  if (child.exitCode === null) child.kill();
}

/** Ends every helper program this test file started. */
export function stopHelpers() {
  for (const child of started) stopHelper(child);
}
