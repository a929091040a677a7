// Database benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver): seeds a database of 20 rows (the floor) and one of
// 10,000 (text, number, select, date, status), then on each measures the
// navigation from the sidebar to the first rows drawn, frame times while
// scrolling the table by wheel (p50, p95), and one text cell edit from the
// committing Enter to the frame showing it. Prints each beside the 20-row
// case with the ratio; the goal is within 1.5x.
//   node bench/databases/run.mjs [sizes, default 20,10000]   (after `make build`)
// NV_BENCH_SETUP is a script run in the page before each table is scrolled.
import { spawnSync } from "node:child_process";
import { join, resolve, dirname } from "node:path";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup, visibleWindows } = await import(join(repo, "e2e/lib/harness.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));

const sizes = (process.argv[2] ?? "20,10000").split(",").map(Number);
if (sizes[0] !== 20) sizes.unshift(20);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (x === null || x === undefined || Number.isNaN(x) ? "-" : `${x.toFixed(1)} ms`);

async function createWorkspace(home) {
  const app = await launch(home);
  try {
    const url = await createWorkspaceFromSetup(app.driver);
    await sleep(1500);
    await quitLikeAUser(app, 15000);
    return url.split("/w/")[1].split("/")[0];
  } finally {
    await app.quit();
  }
}

function seed(home, workspaceId) {
  const out = join(home.root, "dbs.json");
  const r = spawnSync("npx", ["vitest", "run", "--root", ".", "--dir", "../bench/databases"], {
    cwd: join(repo, "web"),
    encoding: "utf8",
    env: {
      ...process.env,
      NV_BENCH_DB: join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"),
      NV_BENCH_WS: workspaceId,
      NV_BENCH_SIZES: sizes.join(","),
      NV_BENCH_OUT: out,
    },
  });
  if (r.status !== 0) throw new Error(`seeding failed:\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(readFileSync(out, "utf8"));
}

function windowOrigin(env) {
  const boxes = visibleWindows(env, "Norvane").map((id) => {
    const info = spawnSync("xwininfo", ["-id", id], { env, encoding: "utf8" }).stdout;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? 0);
    return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), area: num("Width") * num("Height") };
  });
  return boxes.sort((a, b) => b.area - a.area)[0];
}

// In the page: the time from a click to the first row drawn; frame gaps while scrolling; an edit to its frame.
const probe = `
window.__dbBench = {
  armNavigation() {
    const s = { t: null };
    window.__dbNav = s;
    document.addEventListener("click", () => {
      const t0 = performance.now();
      const tick = () => (document.querySelector("[role=grid] [data-row-id]") ? (s.t = performance.now() - t0) : requestAnimationFrame(tick));
      requestAnimationFrame(tick);
    }, { capture: true, once: true });
  },
  navigation: () => window.__dbNav.t,
  startFrames() {
    const s = { gaps: [], last: 0, on: true };
    window.__dbFrames = s;
    const tick = (t) => { if (!s.on) return; if (s.last) s.gaps.push(t - s.last); s.last = t; requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
  },
  stopFrames() { window.__dbFrames.on = false; return window.__dbFrames.gaps; },
  scrolled: () => document.querySelector("[data-db-scroll]").scrollTop,
  armEdit(marker) {
    const s = { t: null };
    window.__dbEdit = s;
    document.addEventListener("keydown", (e) => {
      if (e.key !== "Enter" || !e.target.closest("[data-db-editor]")) return;
      const t0 = performance.now();
      const tick = () => {
        const cell = [...document.querySelectorAll("[role=grid] [role=gridcell]")].find((c) => c.textContent.includes(marker));
        if (cell && !cell.querySelector("[data-db-editor]")) s.t = performance.now() - t0; else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    }, { capture: true });
  },
  edit: () => window.__dbEdit.t,
};`;

const home = freshHome();
const results = [];
try {
  const workspaceId = await createWorkspace(home);
  const dbs = seed(home, workspaceId);
  const app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.findElements(By.css("[data-testid=app-shell]"))).length > 0, { what: "the shell", timeout: 60000 });
    const rail = await d.findElements(By.css("button[aria-label='Keep sidebar open']"));
    if (rail.length) await rail[0].click();
    await d.executeScript(probe);
    for (const { size, id } of dbs) {
      const item = await waitFor(async () => (await d.findElements(By.css(`[role=treeitem][data-row-id="${id}"]`)))[0], { what: `the ${size}-row database in the sidebar` });
      await d.executeScript("window.__dbBench.armNavigation()");
      await item.click();
      const navigation = await waitFor(() => d.executeScript("return window.__dbBench.navigation()"), { what: `the ${size}-row table`, timeout: 120000 });
      await sleep(1500);

      // NV_BENCH_SETUP: a script run in the page before scrolling (for experiments).
      if (process.env.NV_BENCH_SETUP) await d.executeScript(process.env.NV_BENCH_SETUP);
      // Scrolling by wheel over the table.
      const origin = windowOrigin(app.env);
      const at = await d.executeScript(`const r = document.querySelector("[data-db-scroll]").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + Math.min(300, r.height / 2) };`);
      spawnSync("xdotool", ["mousemove", String(Math.round(origin.x + at.x)), String(Math.round(origin.y + at.y))], { env: app.env });
      await sleep(300);
      await d.executeScript("window.__dbBench.startFrames()");
      spawnSync("xdotool", ["click", "--repeat", "60", "--delay", "25", "5"], { env: app.env });
      await sleep(500);
      const gaps = await d.executeScript("return window.__dbBench.stopFrames()");
      const scrolled = await d.executeScript("return window.__dbBench.scrolled()");
      await d.executeScript(`document.querySelector("[data-db-scroll]").scrollTop = 0`);
      await sleep(500);

      // One text cell edit.
      const marker = `edited${size}`;
      const notes = await d.executeScript(`return document.querySelector('[role=grid] [data-db-column="Notes"]').closest("[role=columnheader]").getAttribute("data-prop-id")`);
      const firstRow = await d.executeScript(`return document.querySelector("[role=grid] [data-row-id]").getAttribute("data-row-id")`);
      const cell = await d.findElement(By.css(`[role=grid] [data-row-id="${firstRow}"] [data-prop-id="${notes}"]`));
      await cell.click();
      await d.executeScript(`window.__dbBench.armEdit(${JSON.stringify(marker)})`);
      await d.findElement(By.css("[role=grid]")).sendKeys(Key.ENTER);
      const editor = await waitFor(async () => (await d.findElements(By.css("[data-db-editor]")))[0], { what: "the cell editor" });
      await editor.sendKeys(Key.END, ` ${marker}`);
      await editor.sendKeys(Key.ENTER);
      const edit = await waitFor(() => d.executeScript("return window.__dbBench.edit()"), { what: "the edited cell drawn" });
      results.push({ size, navigation, gaps, scrolled, edit });
      await sleep(800);
    }
  } finally {
    await app.quit();
  }
} finally {
  home.cleanup();
}

console.log("Database screen in the real program (WebKitGTK under Xvfb)");
const floor = results.find((r) => r.size === 20);
for (const r of results) {
  const ratio = (a, b) => (b > 0 ? `${(a / b).toFixed(2)}x` : "-");
  console.log(`\n${r.size} rows`);
  console.log(`  navigation to first rows drawn ${ms(r.navigation)} (${ratio(r.navigation, floor.navigation)} of 20 rows)`);
  console.log(`  scrolling by wheel (${r.gaps.length} frames, ${Math.round(r.scrolled)} px): frame p50 ${ms(pct(r.gaps, 50))} (${ratio(pct(r.gaps, 50), pct(floor.gaps, 50))}), p95 ${ms(pct(r.gaps, 95))} (${ratio(pct(r.gaps, 95), pct(floor.gaps, 95))})`);
  console.log(`  text cell edit, Enter to the frame showing it ${ms(r.edit)} (${ratio(r.edit, floor.edit)})`);
}
for (const r of results.filter((x) => x !== floor)) {
  const goal = (a, b, what) => console.log(`  [${a / b <= 1.5 ? "met" : "MISSED"}] ${what} within 1.5x: ${(a / b).toFixed(2)}x`);
  console.log(`\n${r.size} rows against 20:`);
  goal(r.navigation, floor.navigation, "navigation");
  goal(pct(r.gaps, 95), pct(floor.gaps, 95), "scroll frame p95");
  goal(r.edit, floor.edit, "cell edit");
}
