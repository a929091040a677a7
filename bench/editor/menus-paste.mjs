// Editor menus and paste in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver), side by side in one run:
//   - a paste of 2,000 blocks of mixed Markdown, from the paste event to the
//     first keystroke after it drawn, beside markdownToDoc of the same text
//     alone (in Node: the converter is not reachable from outside the page);
//   - keydown "/" to the frame showing the slash menu, beside a letter's
//     keydown to its next frame.
// Goals: the paste within 3x of parsing alone; the menu's p95 within 2x of the keystroke's.
//   node bench/editor/menus-paste.mjs   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { performance } from "node:perf_hooks";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor, createWorkspaceFromSetup } = await import(join(repo, "e2e/lib/harness.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { createServer } = await import(join(repo, "web/node_modules/vite/dist/node/index.js"));

const BLOCKS = 2000;
const PASTES = 5;
const KEYS = 40;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const median = (xs) => pct(xs, 50);
const ms = (x) => `${x.toFixed(1)} ms`;

/** 2,000 blocks of mixed Markdown: headings, paragraphs with marks, lists, quotes, to-dos and code. */
function mixedMarkdown(n) {
  const parts = [];
  // Eleven blocks a round.
  for (let i = 0; i * 11 < n; i++) {
    parts.push(`## Section ${i}`);
    parts.push(`A paragraph with **bold**, *italic*, \`code\` and a [link](https://example.com/${i}).`);
    parts.push(`- first item ${i}\n- second item ${i}\n- third item ${i}`);
    parts.push(`1. step one\n2. step two`);
    parts.push(`> a quoted line ${i}`);
    parts.push(`- [ ] open task ${i}\n- [x] done task ${i}`);
    parts.push("```js\nconst x = " + i + ";\n```");
  }
  return parts.join("\n\n");
}

const text = mixedMarkdown(BLOCKS);

// markdownToDoc alone, in Node through the web project's own module graph.
const vite = await createServer({ root: join(repo, "web"), configFile: join(repo, "web/vite.config.ts"), server: { middlewareMode: true }, appType: "custom", logLevel: "silent" });
let parseTimes = [];
let parsedBlocks = 0;
try {
  const { markdownToDoc } = await vite.ssrLoadModule("/content/markdown/markdownToDoc.ts");
  const count = (node) => (node.type === "blockContainer" ? 1 : 0) + (node.content ?? []).reduce((n, c) => n + (c.type === "table" ? 0 : count(c)), 0);
  for (let i = 0; i < PASTES + 2; i++) {
    const t0 = performance.now();
    const doc = markdownToDoc(text);
    const t = performance.now() - t0;
    if (i >= 2) parseTimes.push(t);
    parsedBlocks = count(doc);
  }
} finally {
  await vite.close();
}

const home = freshHome();
const app = await launch(home);
try {
  const d = app.driver;
  await createWorkspaceFromSetup(d);
  const editor = await waitFor(async () => (await d.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
  await editor.click();

  // The paste: from the paste event to the first keystroke after it drawn. The
  // paste runs in a task of its own and the key is sent while it runs, so the
  // key waits on the paste as a user's typing would, and WebDriver's own round
  // trips are left out.
  const pasteTimes = [];
  const handled = [];
  let landed = 0;
  for (let i = 0; pasteTimes.length < PASTES && i < 3 * PASTES; i++) {
    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
    await sleep(300);
    await d.executeScript(`
      const view = document.querySelector(".ProseMirror").editor.view;
      window.__nvPaste = { start: 0, end: 0, key: null, early: false, blocks: 0 };
      const onKey = () => {
        document.removeEventListener("keydown", onKey, true);
        if (!window.__nvPaste.start) window.__nvPaste.early = true;
        requestAnimationFrame(() => { window.__nvPaste.key = performance.now(); });
      };
      document.addEventListener("keydown", onKey, true);
      const data = new DataTransfer();
      data.setData("text/plain", arguments[0]);
      setTimeout(() => {
        const before = view.state.doc.firstChild.childCount;
        window.__nvPaste.start = performance.now();
        view.dom.dispatchEvent(new ClipboardEvent("paste", { clipboardData: data, bubbles: true, cancelable: true }));
        window.__nvPaste.end = performance.now();
        window.__nvPaste.blocks = view.state.doc.firstChild.childCount - before;
      }, 0);`, text);
    await d.actions({ async: true }).sendKeys("z").perform();
    const r = await waitFor(() => d.executeScript("return window.__nvPaste.key !== null && window.__nvPaste.end > 0 && window.__nvPaste"), { what: "the keystroke after the paste", timeout: 60000 });
    // A key that came before the paste began measures nothing: that run is repeated.
    if (!r.early) {
      pasteTimes.push(r.key - r.start);
      handled.push(r.end - r.start);
    }
    landed = r.blocks;
    await d.executeScript(`const e = document.querySelector(".ProseMirror").editor; e.commands.undo(); e.commands.undo();`);
    await sleep(500);
  }

  // The slash menu against a letter.
  await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
  await d.actions({ async: true }).sendKeys(Key.ENTER).perform();
  await sleep(500);
  await d.executeScript(`
    window.__nvKeys = [];
    document.addEventListener("keydown", (e) => {
      if (e.key !== "/" && e.key !== "a") return;
      const start = performance.now();
      const slash = e.key === "/";
      const check = () => {
        const open = document.querySelector(".qv-menu-surface[data-state=open] [role=option]");
        if (!slash || open) window.__nvKeys.push({ slash, took: performance.now() - start });
        else requestAnimationFrame(check);
      };
      requestAnimationFrame(check);
    }, true);`);
  for (let i = 0; i < KEYS; i++) {
    await d.actions({ async: true }).sendKeys("/").perform();
    await waitFor(async () => (await d.executeScript("return window.__nvKeys.filter((k) => k.slash).length")) === i + 1, { what: "the slash menu drawn" });
    await d.actions({ async: true }).sendKeys(Key.ESCAPE, Key.BACK_SPACE).perform();
    await sleep(150);
    await d.actions({ async: true }).sendKeys("a").perform();
    await waitFor(async () => (await d.executeScript("return window.__nvKeys.filter((k) => !k.slash).length")) >= i + 1, { what: "the letter drawn" });
    await d.actions({ async: true }).sendKeys(Key.BACK_SPACE).perform();
    await sleep(150);
  }
  const keys = await d.executeScript("return window.__nvKeys");
  const slash = keys.filter((k) => k.slash).map((k) => k.took);
  const letters = keys.filter((k) => !k.slash).map((k) => k.took);

  console.log(`paste of ${landed} top-level blocks (${parsedBlocks} blocks in all) of mixed Markdown`);
  console.log(`  paste to the next keystroke drawn: median ${ms(median(pasteTimes))} (the paste event alone: ${ms(median(handled))})`);
  console.log(`  markdownToDoc alone (Node):        median ${ms(median(parseTimes))}`);
  console.log(`  ratio ${(median(pasteTimes) / median(parseTimes)).toFixed(2)}x (goal within 3x)`);
  console.log(`keydown to frame, ${slash.length} slashes and ${letters.length} other keys`);
  console.log(`  "/" to the slash menu drawn: p50 ${ms(pct(slash, 50))}, p95 ${ms(pct(slash, 95))}`);
  console.log(`  a key to its next frame:     p50 ${ms(pct(letters, 50))}, p95 ${ms(pct(letters, 95))}`);
  console.log(`  p95 ratio ${(pct(slash, 95) / pct(letters, 95)).toFixed(2)}x (goal within 2x)`);
} finally {
  await app.quit();
  home.cleanup();
}
