// Memory at rest in the real program: a workspace of 1,000 pages (20
// paragraphs each, in 10 folders) written into the closed program's database
// and indexed by the program; then the release build is started on a copy of
// it, left idle for 30 s, and the memory of each of its processes is read from
// /proc. Beside it, in the same run: the bare WebKitGTK window showing an
// empty page from a custom scheme (the floor), measured the same way; and the
// same program with 10,000 pages, for the growth. The three cases take turns
// for several rounds (their order rotates), and the figures are medians.
//
// Three measures:
// - Own PSS: the proportional set size with each shared page divided only
//   among the case's own processes, that is each resident page of the case
//   counted once (bench/memory/case-pages.mjs): what the case holds, the
//   engine's libraries included, whatever else runs on the machine. The goal
//   of the ratio is read from it.
// - PSS, summed over the processes: shared pages divided among every process
//   on the machine that maps them. Most of its file-backed part is the
//   engine's libraries, so it moves with what else runs (tens of MB between
//   runs on a shared machine). Printed beside.
// - Owned memory: the anonymous pages (heaps, the script engine's heap,
//   private copies of library data), the shared memory among the program's
//   own processes, and the file pages of the program's own files (its
//   executable, its database and caches). Nothing else on the machine shares
//   these, so the figure stands still when other programs come and go. The
//   growth goal is taken on it. The engine's libraries are printed apart as
//   resident pages, not divided by sharing, so that a program that touches
//   more of them still shows it.
// Each run is read at the idle time and then every 2 s for 10 s more
// (NV_BENCH_SETTLE_SECONDS): the engine's own full collection after the load
// comes 20-30 s after it, and the lowest of these readings is printed beside.
// Goals: 1,000 pages at most 1.45x the bare window (own PSS); growth from
// 1,000 to 10,000 pages at most 60 MB (owned memory, at the idle time).
//   node bench/memory/run.mjs [small, default 1000] [large, default 10000] [idle seconds, default 30] [rounds, default 3]
//   (after `make build`). NV_BENCH_MEMORY_HOMES=folder keeps the seeded
//   workspaces there and reuses them in later runs; NV_BENCH_MEMORY_CASES
//   (default bare,small,large) runs only the cases named; NV_BENCH_APP picks
//   the program.
import { spawn, spawnSync } from "node:child_process";
import { cpSync, existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { loadavg, tmpdir } from "node:os";
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const harness = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { pageStoreCall } = await import(join(repo, "bench/store/page-store.mjs"));
const { casePages } = await import(join(repo, "bench/memory/case-pages.mjs"));

const small = Number(process.argv[2] ?? 1000);
const large = Number(process.argv[3] ?? 10000);
const idleSeconds = Number(process.argv[4] ?? 30);
const rounds = Math.max(1, Number(process.argv[5] ?? 3));
const settleSeconds = Number(process.env.NV_BENCH_SETTLE_SECONDS ?? 10);
const keptHomes = process.env.NV_BENCH_MEMORY_HOMES;
const app = resolve(process.env.NV_BENCH_APP ?? join(repo, "build/release/norvane"));
const bare = join(repo, "build/test/bench/bench_bare_window");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const mb = (kb) => `${Math.round(kb / 1024) || 0} MB`;
const load = () => loadavg().map((l) => l.toFixed(1)).join(" ");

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

const fieldOf = (text, name) => Number(new RegExp(`^${name}:\\s+(\\d+) kB`, "m").exec(text)?.[1] ?? 0);

/** Paths of shared memory: anonymous to the machine, though listed with a name. */
const sharedMemory = (path) => path.startsWith("/memfd:") || path.startsWith("/dev/shm/") || path.startsWith("/SYSV");

/**
 * The file-backed pages of one process, split by whose files they are:
 * `own` the PSS of the files under `ownPaths` (not counting private copies,
 * which are anonymous), `libRss` the resident pages of every other file.
 */
function filePages(pid, ownPaths) {
  let own = 0;
  let libRss = 0;
  let path = null;
  let fields = {};
  const done = () => {
    if (path === null || !path.startsWith("/") || sharedMemory(path)) return;
    const anon = fields.Anonymous ?? 0;
    if (ownPaths.some((p) => path === p || path.startsWith(p + "/"))) own += (fields.Pss ?? 0) - anon;
    else libRss += (fields.Rss ?? 0) - anon;
  };
  for (const line of readFileSync(`/proc/${pid}/smaps`, "utf8").split("\n")) {
    const head = /^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \d+\s*(.*)$/.exec(line);
    if (head) {
      done();
      path = head[1];
      fields = {};
      continue;
    }
    const f = /^(\w+):\s+(\d+) kB/.exec(line);
    if (f) fields[f[1]] = Number(f[2]);
  }
  done();
  return { own, libRss };
}

/**
 * The memory of every process in the tree of `root`, in kB: PSS by command
 * name (summed per name), and the totals of PSS, owned memory (anonymous,
 * shared memory, own files) and resident library pages.
 */
function memoryOf(root, ownPaths) {
  const by = new Map();
  const pids = tree(root);
  const m = { by, pss: 0, owned: 0, anon: 0, libRss: 0, group: casePages(pids) };
  for (const pid of pids) {
    try {
      const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
      const name = readFileSync(`/proc/${pid}/comm`, "utf8").trim();
      const files = filePages(pid, ownPaths);
      const pss = fieldOf(rollup, "Pss");
      const anon = fieldOf(rollup, "Pss_Anon");
      by.set(name, (by.get(name) ?? 0) + pss);
      m.pss += pss;
      m.anon += anon;
      m.owned += anon + fieldOf(rollup, "Pss_Shmem") + files.own;
      m.libRss += files.libRss;
    } catch {
      // Ended meanwhile.
    }
  }
  return m;
}

/** Starts `cmd` on `home`, waits for its window and `idleSeconds`, and returns its memory. */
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
    const first = memoryOf(child.pid, [cmd, home.root]);
    // The script engine runs a full collection of its own some 20-30 s after
    // the last allocations, and frees the load's garbage then: whether it has
    // run yet moves the figure by several MB. A few more samples show the
    // settled figure beside the one at the idle time.
    let settled = first;
    for (let waited = 0; waited < settleSeconds; waited += 2) {
      await sleep(2000);
      const next = memoryOf(child.pid, [cmd, home.root]);
      if (next.owned < settled.owned) settled = next;
    }
    return { ...first, settled };
  } finally {
    try {
      process.kill(-child.pid, "SIGKILL");
    } catch {}
    await exited;
    await sleep(300);
  }
}

/** A fresh copy of a seeded home, so that every run starts from the same files (a run may compact or index). */
function copyOf(template) {
  const root = mkdtempSync(join(tmpdir(), "norvane-memory-"));
  cpSync(template.root, root, { recursive: true, filter: (src) => src !== join(template.root, "run") && !src.startsWith(join(template.root, "run") + "/") });
  return harness.homeAt(root);
}

/** A home with a workspace of `pages` pages, indexed by the program and closed again. */
async function seeded(pages) {
  const keptAt = keptHomes ? join(resolve(keptHomes), `pages-${pages}`) : null;
  if (keptAt && existsSync(join(keptAt, "seeded"))) return { ...harness.homeAt(keptAt), cleanup: () => {} };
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
  if (!keptAt) return home;
  await sleep(1000);
  rmSync(keptAt, { recursive: true, force: true });
  mkdirSync(dirname(keptAt), { recursive: true });
  cpSync(home.root, keptAt, { recursive: true, filter: (src) => src !== join(home.root, "run") && !src.startsWith(join(home.root, "run") + "/") });
  writeFileSync(join(keptAt, "seeded"), `${pages}\n`);
  home.cleanup();
  return { ...harness.homeAt(keptAt), cleanup: () => {} };
}

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const n = s.length;
  return n % 2 ? s[(n - 1) / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
};
const describe = (by) => [...by].sort((a, b) => b[1] - a[1]).map(([n, kb]) => `${n} ${mb(kb)}`).join(", ");

const templates = [];
try {
  const display = await harness.ensureDisplay();
  const wanted = new Set((process.env.NV_BENCH_MEMORY_CASES ?? "bare,small,large").split(","));
  const smallHome = wanted.has("small") ? await seeded(small) : null;
  if (smallHome) templates.push(smallHome);
  const largeHome = wanted.has("large") ? await seeded(large) : null;
  if (largeHome) templates.push(largeHome);

  const cases = [
    { key: "bare", label: "bare WebKitGTK window, empty page", run: () => withHome(harness.freshHome(), (h) => atRest(bare, "Bare", h, display)) },
    { key: "small", label: `Norvane, ${small} pages`, run: () => withHome(copyOf(smallHome), (h) => atRest(app, "Norvane", h, display)) },
    { key: "large", label: `Norvane, ${large} pages`, run: () => withHome(copyOf(largeHome), (h) => atRest(app, "Norvane", h, display)) },
  ].filter((c) => wanted.has(c.key));
  const results = { bare: [], small: [], large: [] };
  const loadBefore = load();
  for (let r = 0; r < rounds; r++) {
    // The order turns each round, so that no case always follows the same one.
    for (let i = 0; i < cases.length; i++) {
      const c = cases[(i + r) % cases.length];
      results[c.key].push(await c.run());
    }
  }
  const loadAfter = load();

  const method = cases.map((c) => results[c.key][0].group.method)[0];
  console.log(`Memory at rest after ${idleSeconds} s idle, release build: ${rounds} round${rounds === 1 ? "" : "s"}, ${cases.map((c) => c.key).join(", ")} in turn (load ${loadBefore} before, ${loadAfter} after)`);
  console.log(
    `  "own PSS": PSS with each shared page divided only among the case's own processes (each resident page counted once, ` +
      (method === "frames" ? "pages named by their frames: exact" : "pages named by file and offset, frames not readable without root: anonymous pages a forked child shares would count twice") +
      `); "PSS": divided among every process on the machine that maps the page`,
  );
  for (let r = 0; r < rounds; r++) {
    const line = cases
      .map((c) => {
        const m = results[c.key][r];
        return `${c.key} own PSS ${mb(m.group.total)} (PSS ${mb(m.pss)}, owned ${mb(m.owned)}, then ${mb(m.settled.owned)})`;
      })
      .join(", ");
    console.log(`  round ${r + 1}: ${line}`);
  }
  const med = (key, get) => median(results[key].map(get));
  const perName = (key) => {
    const names = new Set(results[key].flatMap((m) => [...m.by.keys()]));
    return new Map([...names].map((n) => [n, median(results[key].map((m) => m.by.get(n) ?? 0))]));
  };
  for (const c of cases) {
    const own = (m) => m.group.total;
    console.log(
      `${(c.label + ":").padEnd(36)} own PSS ${mb(med(c.key, own))} (anonymous ${mb(med(c.key, (m) => m.group.anon))}, files and shared memory ${mb(med(c.key, (m) => m.group.file))}); ` +
        `PSS ${mb(med(c.key, (m) => m.pss))} (${describe(perName(c.key))}); owned ${mb(med(c.key, (m) => m.owned))}`,
    );
  }
  const list = (xs, f) => xs.map(f).join(", ");
  const perRound = (a, b, fn) => results[a].map((_, r) => fn(results[a][r], results[b][r]));
  if (wanted.has("small") && wanted.has("bare")) {
    const ownRatios = perRound("small", "bare", (s, b) => s.group.total / b.group.total);
    const ratios = perRound("small", "bare", (s, b) => s.pss / b.pss);
    const ownedRatios = perRound("small", "bare", (s, b) => s.owned / b.owned);
    console.log(`ratio ${small} pages / bare (own PSS): ${median(ownRatios).toFixed(2)}x (goal: at most 1.45x) [rounds: ${list(ownRatios, (x) => x.toFixed(2))}]`);
    console.log(`ratio ${small} pages / bare (PSS): ${median(ratios).toFixed(2)}x [rounds: ${list(ratios, (x) => x.toFixed(2))}]`);
    console.log(`ratio ${small} pages / bare (owned memory): ${median(ownedRatios).toFixed(2)}x [rounds: ${list(ownedRatios, (x) => x.toFixed(2))}]`);
  }
  if (wanted.has("small") && wanted.has("large")) {
    const growth = perRound("large", "small", (l, s) => l.owned - s.owned);
    const settledGrowth = perRound("large", "small", (l, s) => l.settled.owned - s.settled.owned);
    const ownGrowth = perRound("large", "small", (l, s) => l.group.total - s.group.total);
    const pssGrowth = perRound("large", "small", (l, s) => l.pss - s.pss);
    const anonGrowth = perRound("large", "small", (l, s) => l.anon - s.anon);
    const libGrowth = perRound("large", "small", (l, s) => l.libRss - s.libRss);
    console.log(`growth ${small} -> ${large} pages (owned memory): ${mb(median(growth))} (goal: at most 60 MB) [rounds: ${list(growth, mb)}]`);
    console.log(`growth ${small} -> ${large} pages (owned memory, lowest in the ${settleSeconds} s after): ${mb(median(settledGrowth))} [rounds: ${list(settledGrowth, mb)}]`);
    console.log(`growth ${small} -> ${large} pages (own PSS): ${mb(median(ownGrowth))} [rounds: ${list(ownGrowth, mb)}]`);
    console.log(`growth ${small} -> ${large} pages (PSS): ${mb(median(pssGrowth))} [rounds: ${list(pssGrowth, mb)}]`);
    console.log(
      `growth of the anonymous part alone: ${mb(median(anonGrowth))}; of the engine's library pages resident (not divided by sharing): ${mb(median(libGrowth))} (${mb(med("small", (m) => m.libRss))} -> ${mb(med("large", (m) => m.libRss))})`,
    );
  }
} catch (e) {
  console.error(`memory benchmark failed: ${e instanceof Error ? e.message : e}`);
  process.exitCode = 1;
} finally {
  for (const h of templates) h.cleanup();
  harness.endAll();
  process.exit();
}

async function withHome(home, fn) {
  try {
    return await fn(home);
  } finally {
    home.cleanup();
  }
}
