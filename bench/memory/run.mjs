// Memory at rest in the real program: a workspace of 1,000 pages (20
// paragraphs each, in 10 folders) written into the closed program's database
// and indexed by the program; then the release build is started on it, left
// idle for 30 s, and the proportional set size (PSS, from /proc) of each of its
// processes is summed. Beside it, in the same run: the bare WebKitGTK window
// showing an empty page from a custom scheme (the floor), measured the same
// way; and the same program with 10,000 pages, for the growth.
// Goals: 1,000 pages at most 1.45x the bare window; growth from 1,000 to
// 10,000 pages at most 60 MB.
//   node bench/memory/run.mjs [small, default 1000] [large, default 10000] [idle seconds, default 30]   (after `make build`)
import { spawn, spawnSync } from "node:child_process";
import { readFileSync, readdirSync } from "node:fs";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const harness = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { pageStoreCall } = await import(join(repo, "bench/store/page-store.mjs"));

const small = Number(process.argv[2] ?? 1000);
const large = Number(process.argv[3] ?? 10000);
const idleSeconds = Number(process.argv[4] ?? 30);
const app = join(repo, "build/release/norvane");
const bare = join(repo, "build/test/bench/bench_bare_window");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;

/** The PIDs of `root` and every process below it. */
function tree(root) {
  const children = new Map();
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // Ended meanwhile.
    }
  }
  const out = [];
  const walk = (pid) => {
    out.push(pid);
    for (const c of children.get(pid) ?? []) walk(c);
  };
  walk(root);
  return out;
}

/**
 * PSS in kB of each process in the tree, by its command name (summed per
 * name), and the anonymous part of it. The file-backed part (the engine's
 * libraries) is shared with every other WebKit process on the machine, so it
 * moves with what else runs; the anonymous part does not.
 */
function pssOf(root) {
  const by = new Map();
  let anon = 0;
  for (const pid of tree(root)) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const kb = Number(/^Pss:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      by.set(name, (by.get(name) ?? 0) + kb);
      anon += Number(/^Pss_Anon:\s+(\d+) kB/m.exec(rollup)?.[1] ?? 0);
    } catch {
      // Ended meanwhile.
    }
  }
  by.anon = anon;
  return by;
}

const sum = (by) => [...by.values()].reduce((a, b) => a + b, 0);
const describe = (by) => [...by].sort((a, b) => b[1] - a[1]).map(([n, kb]) => `${n} ${mb(kb)}`).join(", ");

/** Starts `cmd` on `home`, waits for its window and `idleSeconds`, and returns its PSS by process. */
async function atRest(cmd, title, home, display) {
  const env = { ...process.env, ...home.env, DISPLAY: display, GDK_BACKEND: "x11", NO_AT_BRIDGE: "1" };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const child = spawn(cmd, [], { env, stdio: "ignore", detached: true });
  let ended = null;
  const exited = new Promise((r) => child.once("exit", (code, signal) => r((ended = signal ?? code))));
  try {
    const start = Date.now();
    while (spawnSync("xdotool", ["search", "--onlyvisible", "--name", `^${title}$`], { env, encoding: "utf8" }).stdout.trim() === "") {
      if (ended !== null) throw new Error(`${cmd} ended (${ended}) before its window appeared`);
      if (Date.now() - start > 30000) throw new Error(`the window of ${cmd} did not appear within 30 s`);
      await sleep(50);
    }
    await sleep(idleSeconds * 1000);
    if (ended !== null) throw new Error(`${cmd} ended (${ended}) while idle`);
    return pssOf(child.pid);
  } finally {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    await exited;
    await sleep(300);
  }
}

/** A home with a workspace of `pages` pages, indexed by the program and closed again. */
async function seeded(pages) {
  const home = harness.freshHome();
  const workspaceId = await createClosedWorkspace(home);
  seedClosedWorkspace(home, workspaceId, "memory", "seed-memory", { NV_BENCH_PAGES: String(pages) });
  const session = await harness.launch(home);
  try {
    const d = session.driver;
    await d.manage().setTimeouts({ script: 900000 });
    await harness.waitFor(async () => {
      const s = (await pageStoreCall(d, null, "searchStats", [], "store")).result;
      return s && s.pages >= pages && !s.pending;
    }, { what: "the program to index the pages", timeout: 900000, interval: 1000 });
    await harness.quitLikeAUser(session, 30000);
  } finally {
    await session.quit();
  }
  return home;
}

const homes = [];
try {
  const display = await harness.ensureDisplay();
  const smallHome = await seeded(small);
  homes.push(smallHome);
  const largeHome = await seeded(large);
  homes.push(largeHome);
  const bareHome = harness.freshHome();
  homes.push(bareHome);

  const floor = await atRest(bare, "Bare", bareHome, display);
  const a = await atRest(app, "Norvane", smallHome, display);
  const b = await atRest(app, "Norvane", largeHome, display);
  console.log(`Memory at rest (PSS of every process after ${idleSeconds} s idle), release build`);
  console.log(`bare WebKitGTK window, empty page: ${mb(sum(floor))} (${describe(floor)})`);
  console.log(`Norvane, ${small} pages:          ${mb(sum(a))} (${describe(a)})`);
  console.log(`Norvane, ${large} pages:         ${mb(sum(b))} (${describe(b)})`);
  console.log(`ratio ${small} pages / bare: ${(sum(a) / sum(floor)).toFixed(2)}x (goal: at most 1.45x)`);
  console.log(`growth ${small} -> ${large} pages: ${mb(sum(b) - sum(a))} (goal: at most 60 MB)`);
  console.log(`anonymous memory alone: bare ${mb(floor.anon)}, ${small} pages ${mb(a.anon)}, ${large} pages ${mb(b.anon)}, growth ${mb(b.anon - a.anon)}`);
} catch (e) {
  console.error(`memory benchmark failed: ${e instanceof Error ? e.message : e}`);
  process.exitCode = 1;
} finally {
  for (const h of homes) h.cleanup();
  harness.endAll();
  process.exit();
}
