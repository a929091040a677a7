// Sidebar tree benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver): a workspace of 10,000 nodes (100 folders of pages) written
// into the closed program's database. In the program's window it measures,
// each to the frame that shows the result:
// - open: docking the sidebar (Ctrl+\ from the rail, whose rows are icons
//   only) to its first rows drawn with their labels;
// - expand: every folder expanded in one user-document change to the redrawn tree;
// - rename: one folder renamed in the index document to its redrawn row;
// beside each, the same rows as a plain virtualised list (absolutely placed
// rows of the same height, only those in view) built in the same window and
// run: the floor. Prints p50 and p95 of both and the ratio. Goals: open and
// expand within 2x of the floor; a rename within one frame (16 ms) and 2x.
//   node bench/tree/run.mjs [runs, default 10]   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { createClosedWorkspace, seedClosedWorkspace } = await import(join(repo, "bench/store/closed-workspace.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { indexSettled } = await import(join(repo, "bench/store/page-store.mjs"));

const runs = Number(process.argv[2] ?? 10);
const ROW_HEIGHT = 28;
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");
const ratio = (a, b) => (Number.isFinite(a) && Number.isFinite(b) && b > 0 ? `${(a / b).toFixed(2)}x` : "-");

// In the page: `until` waits for a condition and resolves once the frame that
// shows it is drawn. The condition is checked at once, after every change of
// the document (a mutation observer, so a result drawn in the microtasks after
// the change is seen at once, as it is on screen in the next frame) and at
// every frame. `inFrame` makes a change at the start of a frame, as both sides
// of the expand and rename steps do, so that what is timed is the work of
// showing the change (script, style, layout, paint), not the wait for the
// next frame to begin.
const PAGE_HELPERS = `
  const next = () => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
  // Set from a frame's animation callbacks until the task after its drawing.
  let framing = false;
  const frame = () => {
    framing = true;
    setTimeout(() => (framing = false), 0);
  };
  const inFrame = (change) => new Promise((r) => requestAnimationFrame(() => {
    frame();
    const t0 = performance.now();
    change();
    r(t0);
  }));
  const until = (cond, what = "the change", limit = 120000) => new Promise((resolve, reject) => {
    const start = performance.now();
    let done = false;
    let observer = null;
    const finish = (drawnNow) => {
      done = true;
      observer?.disconnect();
      // Found before this frame's drawing: the task after it; else the next frame.
      if (drawnNow) setTimeout(() => resolve(performance.now()), 0);
      else next().then(() => resolve(performance.now()));
    };
    const check = (drawnNow) => {
      if (done) return;
      if (cond()) return finish(drawnNow);
      if (performance.now() - start > limit) {
        done = true;
        observer?.disconnect();
        reject(new Error("timed out waiting for " + what));
      }
    };
    check(framing);
    if (done) return;
    observer = new MutationObserver(() => check(framing));
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
    const poll = () => {
      if (done) return;
      frame();
      check(true);
      requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  });
  const tree = () => document.querySelector('nav[aria-label=Sidebar] [role=tree][aria-label=Folders]');
  const floor = (window.__benchFloor ??= (() => {
    const host = document.createElement("div");
    const nav = document.querySelector('nav[aria-label=Sidebar]')?.getBoundingClientRect();
    Object.assign(host.style, { position: "fixed", left: "0", top: "0", width: (nav?.width || 260) + "px", height: (nav?.height || innerHeight) + "px",
      overflow: "auto", background: "var(--background, white)", zIndex: "2147483647", font: "inherit" });
    const inner = document.createElement("div");
    host.append(inner);
    let rows = [];
    const draw = () => {
      inner.style.height = rows.length * ${ROW_HEIGHT} + "px";
      inner.style.position = "relative";
      const first = Math.max(0, Math.floor(host.scrollTop / ${ROW_HEIGHT}) - 12);
      const last = Math.min(rows.length, Math.ceil((host.scrollTop + host.clientHeight) / ${ROW_HEIGHT}) + 12);
      inner.replaceChildren(...rows.slice(first, last).map((r, k) => {
        const el = document.createElement("div");
        el.dataset.floorId = r.id;
        Object.assign(el.style, { position: "absolute", top: (first + k) * ${ROW_HEIGHT} + "px", height: "${ROW_HEIGHT}px", left: 8 + 12 * r.depth + "px", right: "0",
          display: "flex", alignItems: "center", gap: "6px", whiteSpace: "nowrap", overflow: "hidden" });
        const icon = document.createElement("span");
        icon.textContent = r.depth === 0 ? "▸" : "•";
        const label = document.createElement("span");
        label.textContent = r.title;
        el.append(icon, label);
        return el;
      }));
    };
    return {
      show(list) { rows = list; document.body.append(host); draw(); },
      set(list) { rows = list; draw(); },
      rename(i, title) { rows[i] = { ...rows[i], title }; draw(); },
      hide() { host.remove(); },
    };
  })());
`;

const home = freshHome();
try {
  const workspaceId = await createClosedWorkspace(home);
  const { folders, nodes } = seedClosedWorkspace(home, workspaceId, "tree", "seed-tree");
  const app = await launch(home);
  try {
    const d = app.driver;
    await d.manage().setTimeouts({ script: 900000 });
    await waitFor(async () => (await d.findElements(By.css("nav[aria-label=Sidebar]"))).length > 0, { what: "the sidebar", timeout: 60000 });
    // The program indexes the new pages first; measure once it is quiet.
    await waitFor(() => indexSettled(d, nodes - folders.length), { what: "the index to settle", timeout: 600000, interval: 1000 });
    const docked = () => d.executeScript(`return document.querySelector("[data-testid=sidebar-slot]")?.getAttribute("data-mode")`);
    const toggle = () => d.actions().keyDown(Key.CONTROL).sendKeys("\\").keyUp(Key.CONTROL).perform();
    if ((await docked()) === "docked") {
      await toggle();
      await waitFor(async () => (await docked()) !== "docked", { what: "the rail" });
    }
    const times = { open: [], openFloor: [], expand: [], expandFloor: [], rename: [], renameFloor: [] };

    // Open: the tree as docking draws it; t0 is the key press as the page sees it.
    for (let i = 0; i < runs; i++) {
      await d.executeScript(`window.__benchKey = null; addEventListener("keydown", () => (window.__benchKey = performance.now()), { capture: true, once: true })`);
      const drawn = d.executeAsyncScript(`const done = arguments[0]; ${PAGE_HELPERS}
        until(() => window.__benchKey !== null && tree()?.querySelector("[role=treeitem]:not([title])")).then((t) => done(t - window.__benchKey), (e) => done(String(e)));`);
      await toggle();
      const t = await drawn;
      if (typeof t !== "number") throw new Error(`open: ${t}`);
      times.open.push(t);
      await toggle();
      await waitFor(async () => (await docked()) !== "docked", { what: "the rail again" });
    }
    await toggle();
    await waitFor(async () => (await docked()) === "docked", { what: "the docked sidebar" });
    // Counted by the tree: it draws only the rows in view.
    const topRows = await d.executeScript(`return window.__norvaneTest.tree.topLevel()`);

    // The same in the plain list, then expand, rename on both; each phase in its own script.
    const phase = async (name, body) => {
      const started = Date.now();
      const out = await d.executeAsyncScript(`const [folders, top, runs, done] = arguments; ${PAGE_HELPERS}
        const collapsed = Array.from({ length: top }, (_, i) => ({ id: "t" + i, title: "Folder " + i, depth: 0 }));
        const api = window.__norvaneTest.tree;
        // A seeded page under its folder (the welcome pages sit in a folder of their own).
        const nested = () => [...(tree()?.querySelectorAll('[role=treeitem][aria-level="2"]') ?? [])].some((r) => r.getAttribute("aria-label").startsWith("Page "));
        (async () => { ${body} })().then(done, (e) => done({ error: String(e) }));`, folders, topRows, runs);
      if (out?.error) throw new Error(`${name}: ${out.error}`);
      console.error(`${name}: done in ${((Date.now() - started) / 1000).toFixed(1)} s`);
      return out;
    };
    times.openFloor = await phase("open (plain list)", `
      const out = [];
      for (let i = 0; i < runs; i++) {
        const t0 = performance.now();
        floor.show(collapsed);
        out.push((await until(() => document.querySelector("[data-floor-id]"), "the plain list")) - t0);
        floor.hide();
        await next();
      }
      return out;`);
    const expanded = await phase("expand", `
      const out = { tree: [], floor: [] };
      const expanded = [];
      for (let i = 0; i < top; i++) {
        expanded.push(collapsed[i]);
        for (let p = 0; p < Math.ceil(${nodes} / top); p++) expanded.push({ id: "p" + i + "." + p, title: "Page " + i + "." + p, depth: 1 });
      }
      for (let i = 0; i < runs; i++) {
        let t0 = await inFrame(() => api.expand(folders, true));
        out.tree.push((await until(() => nested(), "the expanded tree")) - t0);
        api.expand(folders, false);
        await until(() => !nested(), "the collapsed tree");
        floor.show(collapsed);
        await next();
        t0 = await inFrame(() => floor.set(expanded));
        out.floor.push((await until(() => document.querySelector('[data-floor-id^="p"]'), "the expanded plain list")) - t0);
        floor.hide();
        await next();
      }
      return out;`);
    times.expand = expanded.tree;
    times.expandFloor = expanded.floor;
    const renamed = await phase("rename", `
      const out = { tree: [], floor: [] };
      const label = () => tree()?.querySelector('[role=treeitem][data-row-id="' + folders[0] + '"]')?.getAttribute("aria-label");
      for (let i = 0; i < runs * 3; i++) {
        const title = "Renamed " + i;
        let t0 = await inFrame(() => api.rename(folders[0], title));
        out.tree.push((await until(() => label() === title, "the renamed row")) - t0);
        floor.show(collapsed);
        await next();
        t0 = await inFrame(() => floor.rename(0, title));
        out.floor.push((await until(() => document.querySelector('[data-floor-id="t0"]')?.textContent.endsWith(title), "the renamed plain row")) - t0);
        floor.hide();
        await next();
      }
      return out;`);
    times.rename = renamed.tree;
    times.renameFloor = renamed.floor;

    console.log(`${nodes} nodes in ${folders.length} folders; ${topRows} top-level rows; ${runs} runs (rename ${runs * 3})`);
    console.log("step     tree p50 / p95           plain list p50 / p95      ratio p50 / p95   goal");
    const line = (name, a, b, goal) => {
      const ok = goal(pct(a, 50), pct(b, 50), pct(a, 95), pct(b, 95));
      console.log(
        `${name.padEnd(8)} ${`${ms(pct(a, 50))} / ${ms(pct(a, 95))}`.padEnd(24)} ${`${ms(pct(b, 50))} / ${ms(pct(b, 95))}`.padEnd(25)} ` +
          `${`${ratio(pct(a, 50), pct(b, 50))} / ${ratio(pct(a, 95), pct(b, 95))}`.padEnd(17)} ${ok ? "met" : "missed"}`,
      );
    };
    line("open", times.open, times.openFloor, (a, b) => a <= 2 * b);
    line("expand", times.expand, times.expandFloor, (a, b) => a <= 2 * b);
    line("rename", times.rename, times.renameFloor, (a, b, a95) => a <= 2 * b && a95 <= 16);
    console.log("goals: open and expand p50 within 2x of the plain list; rename p50 within 2x and p95 within 16 ms");
  } finally {
    await app.quit();
  }
} finally {
  home.cleanup?.();
}
