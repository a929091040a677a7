// A long page as a user meets it: 5,000 blocks pasted, the program restarted
// so the page opens from storage, scrolled from top to bottom with the
// keyboard and then with the mouse wheel (only the blocks near the screen are
// drawn, however far it goes), an edit at the end, and after another restart
// the page holds exactly what it held plus the edit; an edit typed while the
// reopened page is still loading is kept with every block after a restart,
// and keys sent the moment the editor shows land.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup } from "../lib/harness.mjs";
import { buildHelper, startHelper, stopHelper, stopHelpers } from "../lib/helper-programs.mjs";
import { editorAtEnd } from "../lib/editor.mjs";
import { newPage } from "../lib/pages.mjs";
import { windowOrigin } from "../lib/pointer.mjs";

const home = freshHome();
after(() => {
  stopHelpers();
  home.cleanup();
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const BLOCKS = 5000;
const lines = Array.from({ length: BLOCKS }, (_, i) => `Line ${i + 1}`);

/** The page's top-level block texts, from the editor's document (drawn or not), once it holds every stored block. */
const pageTexts = (d) =>
  d.executeScript(`const ed = document.querySelector(".ProseMirror")?.editor; if (!ed) return null;
    const sync = ed.state.plugins.find((p) => p.key === "y-sync$")?.getState(ed.state);
    const stored = sync?.type.length === 1 ? sync.type.get(0) : null;
    if (stored && stored.length !== ed.state.doc.firstChild.childCount) return null;
    const out = []; ed.state.doc.firstChild.forEach((b) => out.push(b.textContent)); return out;`);

/** Waits until the page holds every block, and gives their texts. */
const wholePage = (d, what) =>
  waitFor(async () => {
    const t = await pageTexts(d);
    return t && t.length >= BLOCKS ? t : null;
  }, { what, timeout: 60000 });

/** How the page is drawn: blocks drawn, placeholders, and whether the block at the middle of the screen is drawn. */
const drawing = (d) =>
  d.executeScript(`const view = document.querySelector(".ProseMirror").editor.view;
    // Every block's element in the page's order, from the view (placeholders between a run's ends are kept out of the page).
    const group = view.dom.firstElementChild;
    const kids = group.pmViewDesc ? group.pmViewDesc.children.map((c) => c.dom) : [...group.children];
    const scroller = view.dom.closest(".overflow-y-auto");
    const box = scroller.getBoundingClientRect();
    const mid = (box.top + Math.min(box.bottom, innerHeight)) / 2;
    const atMiddle = kids.find((k) => { const r = k.getBoundingClientRect(); return r.top <= mid && r.bottom >= mid; });
    return {
      drawn: kids.filter((k) => !k.classList.contains("qv-block-placeholder")).length,
      placeholders: kids.filter((k) => k.classList.contains("qv-block-placeholder")).length,
      middleDrawn: !!atMiddle && !atMiddle.classList.contains("qv-block-placeholder"),
      atBottom: scroller.scrollHeight - scroller.scrollTop - scroller.clientHeight <= 4,
      atTop: (() => { const r = kids[0].getBoundingClientRect(); return r.bottom > box.top && r.top < box.bottom; })(),
    };`);

/** Waits until the screen's middle shows a drawn block, then checks the drawn set is bounded. */
async function drawnAroundScreen(d, what) {
  const state = await waitFor(async () => {
    const s = await drawing(d);
    return s.middleDrawn ? s : null;
  }, { what: `the block at the screen's middle drawn (${what})`, timeout: 30000 });
  assert.ok(state.drawn < 800, `only the blocks near the screen are drawn (${what}): ${state.drawn}`);
  return state;
}

test("a 5,000-block page scrolls top to bottom by keys and wheel with a bounded drawn set, and keeps exactly its blocks plus an edit", async () => {
  let app = await launch(home);
  let pageUrl;
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    await newPage(d, "Long page");
    pageUrl = await d.getCurrentUrl();
    const editor = await editorAtEnd(d);
    const owner = await startHelper(buildHelper(home.root, "clipboard-owner"), ["", lines.join("\n\n")], app.env);
    await editor.sendKeys(Key.chord(Key.CONTROL, "v"));
    await waitFor(async () => (await pageTexts(d))?.includes(lines.at(-1)), { what: "the 5,000 pasted blocks", timeout: 120000, interval: 500 });
    stopHelper(owner);
    await sleep(1500);
    await quitLikeAUser(app, 60000);
  } finally {
    await app.quit();
  }

  app = await launch(home);
  let expected;
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the long page after the restart", timeout: 30000 });
    expected = await wholePage(d, "the long page's blocks");
    assert.deepEqual(expected.filter((t) => t !== ""), lines);
    const first = await drawing(d);
    assert.ok(first.placeholders > BLOCKS / 2, `opened from storage, most blocks wait as placeholders: ${first.placeholders}`);

    // Keyboard: page after page down from the top.
    const editor = await waitFor(async () => (await d.findElements({ css: ".ProseMirror[contenteditable=true]" }))[0], { what: "the editor" });
    await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("start")`);
    for (let i = 0; i < 400 && !(await drawing(d)).atBottom; i++) {
      await editor.sendKeys(Key.PAGE_DOWN);
      if (i % 40 === 39) await drawnAroundScreen(d, `page down ${i + 1}`);
    }
    await waitFor(async () => (await drawing(d)).atBottom, { what: "the page's bottom by keys", timeout: 30000 });
    await drawnAroundScreen(d, "the bottom by keys");

    // Mouse: back to the top, then the wheel all the way down.
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.HOME));
    await waitFor(async () => (await drawing(d)).atTop, { what: "the page's top", timeout: 30000 });
    const origin = windowOrigin(app.env);
    const [cx, cy] = await d.executeScript(`const r = document.querySelector(".ProseMirror").closest(".overflow-y-auto").getBoundingClientRect();
      return [r.left + r.width / 2, (Math.max(0, r.top) + Math.min(innerHeight, r.bottom)) / 2];`);
    const over = { x: Math.round(origin.x + cx), y: Math.round(origin.y + cy) };
    spawnSync("xdotool", ["mousemove", String(over.x), String(over.y)], { env: app.env });
    for (let round = 0; round < 200 && !(await drawing(d)).atBottom; round++) {
      spawnSync("xdotool", ["click", "--repeat", "40", "--delay", "4", "5"], { env: app.env });
      if (round % 10 === 9) await drawnAroundScreen(d, `wheel round ${round + 1}`);
    }
    await waitFor(async () => (await drawing(d)).atBottom, { what: "the page's bottom by the wheel", timeout: 30000 });
    await drawnAroundScreen(d, "the bottom by the wheel");

    // An edit at the end.
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.END));
    await sleep(300);
    await editor.sendKeys(Key.ENTER, "Written at the end");
    await waitFor(async () => (await pageTexts(d))?.at(-1) === "Written at the end", { what: "the edit at the end" });
    await sleep(1500);
    await quitLikeAUser(app, 60000);
  } finally {
    await app.quit();
  }

  // Typed while the page is still loading (it comes in parts), then straight to a restart.
  const edited = [`Typed while it loads ${expected[0]}`, ...expected.slice(1), "Written at the end"];
  app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the long page after the second restart", timeout: 30000 });
    const typed = await waitFor(() =>
      d.executeScript(`const ed = document.querySelector(".ProseMirror")?.editor;
        if (!ed || !ed.state.doc.firstChild?.childCount) return null;
        const loaded = ed.state.doc.firstChild.childCount;
        ed.chain().focus().insertContentAt(3, "Typed while it loads ").run();
        return { loaded };`), { what: "the first part of the long page", timeout: 30000, interval: 20 });
    assert.ok(typed.loaded < BLOCKS, `typed before the page had loaded whole: ${typed.loaded} blocks loaded`);
    const after = await wholePage(d, "the long page's blocks after the second restart");
    assert.deepEqual(after, edited);
    await quitLikeAUser(app, 60000);
  } finally {
    await app.quit();
  }

  app = await launch(home);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the long page after the third restart", timeout: 30000 });
    const stored = await wholePage(d, "the long page's blocks after the third restart");
    assert.deepEqual(stored, edited);
    await quitLikeAUser(app, 60000);
  } finally {
    await app.quit();
  }

  // Keys sent the moment the editor shows, while the rest of the page still loads: they land in one block, and every block stays.
  app = await launch(home);
  try {
    const d = app.driver;
    const editor = await waitFor(async () => (await d.findElements({ css: ".ProseMirror[contenteditable=true]" }))[0], { what: "the editor after the fourth start", timeout: 30000, interval: 20 });
    await editor.sendKeys("Keys at once ");
    const after = await waitFor(async () => {
      const t = await pageTexts(d);
      return t && t.length >= BLOCKS && t.some((x) => x.includes("Keys at once ")) ? t : null;
    }, { what: "the keys typed at once, with every block", timeout: 60000 });
    assert.equal(after.length, edited.length);
    const changed = after.flatMap((text, i) => (text === edited[i] ? [] : [[text, edited[i]]]));
    assert.equal(changed.length, 1, `one block took the keys: ${JSON.stringify(changed.slice(0, 3))}`);
    assert.equal(changed[0][0].replace("Keys at once ", ""), changed[0][1]);
  } finally {
    await app.quit();
  }
});
