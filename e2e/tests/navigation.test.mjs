// Workspace navigation as a new user walks it: pages and folders from the
// sidebar, renaming, moving, duplicating, the trash, today's journal,
// favorites and pins, a folder listing, the narrow layout, and a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, navigateTo, waitFor, quitLikeAUser, createWorkspaceFromSetup, visibleWindows, withProgram } from "../lib/harness.mjs";
import { drag, screenPoint } from "../lib/pointer.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));


const treeLabels = (d) =>
  d.executeScript(`return [...document.querySelectorAll('nav[aria-label=Sidebar] [role=tree][aria-label=Folders] [role=treeitem]')].map((r) => r.getAttribute("aria-label"))`);
const rowId = (d, label) =>
  d.executeScript(
    `return [...document.querySelectorAll('nav[aria-label=Sidebar] [role=treeitem]')].find((r) => r.getAttribute("aria-label") === arguments[0])?.dataset.rowId ?? null`,
    label,
  );
const button = (d, name, within = "") =>
  waitFor(async () => {
    for (const el of await d.findElements(By.css(`${within} button`))) {
      // A sidebar entry's text ends with its shortcut's keys.
      const text = (await el.getAttribute("textContent")).replace(/\s*Ctrl\+\S+$/, "").trim();
      if ((await el.getAttribute("aria-label")) === name || text === name) if (await el.isDisplayed()) return el;
    }
    return null;
  }, { what: `the button ${name}` });

/** Opens a row's "More actions" menu with the keyboard (menus open on pointerdown) and picks an entry. */
async function rowMenu(d, label, entry) {
  await noDialog(d);
  // A row builds its hover buttons when the focus or the pointer first reaches it.
  await d.executeScript(`arguments[0].focus()`, await d.findElement(By.css(`nav[aria-label=Sidebar] [role=treeitem][aria-label="${label}"]`)));
  const trigger = await waitFor(async () => (await d.findElements(By.css(`nav[aria-label=Sidebar] button[aria-label="More actions for ${label}"]`)))[0], { what: `the menu of ${label}` });
  await d.executeScript(`arguments[0].focus()`, trigger);
  await d.switchTo().activeElement().sendKeys(Key.ENTER);
  await pickMenuItem(d, entry);
}

const noDialog = (d) =>
  waitFor(async () => (await d.findElements(By.css("[role=dialog], [data-slot=dialog-overlay], [role=menu]"))).length === 0, { what: "no dialog or menu" });

async function pickMenuItem(d, entry) {
  // The menu animates in; an entry takes a click once it is laid out.
  await waitFor(async () => {
    for (const el of await d.findElements(By.css("[role=menu] [role=menuitem], [role=menu] [role=menuitemcheckbox]"))) {
      if ((await el.getAttribute("textContent")).trim() !== entry) continue;
      await el.click();
      return true;
    }
    return null;
  }, { what: `the menu entry ${entry}` });
  await sleep(150);
}

async function renameFocused(d, text) {
  const field = await waitFor(async () => (await d.findElements(By.css("input[aria-label=Rename]")))[0], { what: "the rename field" });
  await field.sendKeys(text);
  await field.sendKeys(Key.ENTER);
  await sleep(150);
}

/** Clicks once nothing covers the element any more (menus and dialogs animate out). */
const tap = (el) => waitFor(async () => (await el.click(), true), { what: "a click that lands" });

const sidebarEntry = (d, name) => button(d, name, "nav[aria-label=Sidebar]");

test("a new user's navigation survives a restart", { timeout: 240000 }, async () => {
  let app = await launch(home);
  let alphaId;
  let workspaceBase;
  try {
    const d = app.driver;
    const welcome = await createWorkspaceFromSetup(d);
    workspaceBase = welcome.split("/p/")[0];
    await waitFor(async () => (await treeLabels(d)).length > 0, { what: "the sidebar tree" });
    // The sidebar starts as a rail; its shortcut keeps it open.
    await d.actions().keyDown(Key.CONTROL).sendKeys("\\").keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await d.findElement(By.css("[data-testid=sidebar-slot]")).getAttribute("data-mode")) === "docked", {
      what: "the docked sidebar",
    });

    // A page from the sidebar, renamed with F2.
    await tap(await sidebarEntry(d, "New page"));
    await waitFor(async () => (await treeLabels(d)).includes("Untitled"), { what: "the new page's row" });
    const untitled = await rowId(d, "Untitled");
    await waitFor(async () => (await d.getCurrentUrl()).endsWith(`/p/${untitled}`), { what: "the new page" });
    await d.executeScript(`document.querySelector('[role=treeitem][data-row-id="${untitled}"]').focus()`);
    await d.switchTo().activeElement().sendKeys(Key.F2);
    await renameFocused(d, "Alpha");
    alphaId = untitled;
    await waitFor(async () => (await treeLabels(d)).includes("Alpha"), { what: "the renamed row" });

    // A folder, named as it is made, then "Move to…" it.
    await tap(await sidebarEntry(d, "New folder"));
    await renameFocused(d, "Travel");
    await waitFor(async () => (await treeLabels(d)).includes("Travel"), { what: "the folder" });
    await rowMenu(d, "Alpha", "Move to…");
    const dialog = await waitFor(async () => (await d.findElements(By.css("[role=dialog]")))[0], { what: "the move dialog" });
    await (await dialog.findElement(By.css("input[aria-label='Filter by title']"))).sendKeys("Travel");
    await tap(await button(d, "Travel", "[role=dialog] [data-testid=move-destinations]"));
    await waitFor(async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, { what: "the dialog to close" });
    const travelId = await rowId(d, "Travel");
    await waitFor(
      () => d.executeScript(`return document.querySelector('[role=treeitem][data-row-id="${alphaId}"]')?.getAttribute("aria-level")`).then((l) => l === "2"),
      { what: "Alpha under Travel" },
    );

    // Duplicate, then trash the copy and restore it from the Trash screen.
    await rowMenu(d, "Alpha", "Duplicate");
    await waitFor(async () => (await treeLabels(d)).includes("Alpha (copy)"), { what: "the copy" });
    await rowMenu(d, "Alpha (copy)", "Move to trash");
    await waitFor(async () => !(await treeLabels(d)).includes("Alpha (copy)"), { what: "the copy to leave the tree" });
    await tap(await sidebarEntry(d, "Trash"));
    const trashed = await waitFor(async () => (await d.findElements(By.css("[data-trash-id]")))[0], { what: "the trash entry" });
    assert.match(await trashed.getAttribute("textContent"), /Alpha \(copy\)[\s\S]*From Travel · Trashed/);
    await tap(await trashed.findElement(By.xpath(".//button[normalize-space()='Restore']")));
    await waitFor(async () => (await treeLabels(d)).includes("Alpha (copy)"), { what: "the restored copy" });
    await waitFor(async () => (await d.findElements(By.css("[data-trash-id]"))).length === 0, { what: "an empty trash list" });
    await d.findElement(By.xpath("//*[normalize-space()='The trash is empty.']"));

    // Trash it again and delete it forever; trash the welcome page and empty the trash.
    await rowMenu(d, "Alpha (copy)", "Move to trash");
    const again = await waitFor(async () => (await d.findElements(By.css("[data-trash-id]")))[0], { what: "the trash entry again" });
    await tap(await again.findElement(By.xpath(".//button[normalize-space()='Delete forever']")));
    await tap(await button(d, "Delete forever", "[role=dialog]"));
    await waitFor(async () => (await d.findElements(By.css("[data-trash-id]"))).length === 0, { what: "the deletion" });
    await rowMenu(d, "Areas", "Move to trash");
    await waitFor(async () => (await d.findElements(By.css("[data-trash-id]"))).length === 1, { what: "one trashed item" });
    await tap(await button(d, "Empty trash"));
    const confirm = await waitFor(async () => (await d.findElements(By.css("[role=dialog]")))[0], { what: "the confirmation" });
    assert.match(await confirm.getAttribute("textContent"), /1 item and everything inside will be deleted from this device\./);
    await tap(await button(d, "Empty trash", "[role=dialog]"));
    await waitFor(async () => (await d.findElements(By.css("[data-trash-id]"))).length === 0, { what: "the emptied trash" });
    await noDialog(d);

    // Today's journal, then the Journals screen lists it.
    await tap(await button(d, "Today ›", "nav[aria-label=Sidebar]"));
    await waitFor(async () => /\/p\/[^/]+$/.test(await d.getCurrentUrl()) && !(await d.getCurrentUrl()).endsWith(alphaId), { what: "today's journal" });
    const journalUrl = await d.getCurrentUrl();
    await tap(await sidebarEntry(d, "Journals"));
    await waitFor(async () => (await d.findElements(By.css("[data-journal-id]"))).length === 1, { what: "the journal entry" });

    // Save the welcome page as a template and fill a new empty page from it.
    await rowMenu(d, "Welcome to Norvane", "Save as template");
    await waitFor(async () => (await d.findElements(By.xpath("//*[normalize-space()='Saved as template']"))).length > 0, { what: "the saved notice" });
    await tap(await sidebarEntry(d, "New page"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=template-bar]")))[0], { what: "the template bar" });
    const blankUrl = await d.getCurrentUrl();
    await tap(await button(d, "Welcome to Norvane", "[data-testid=template-bar]"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=template-bar]"))).length === 0, { what: "the bar to go" });
    await waitFor(
      () => d.executeScript(`return (document.querySelector(".ProseMirror")?.textContent ?? "").length > 40`),
      { what: "the template's body in the page" },
    );
    assert.equal(await d.getCurrentUrl(), blankUrl);

    // The workspace switcher lists this workspace as the current one.
    const switcher = await d.findElement(By.css("nav[aria-label=Sidebar] button[aria-label='Switch workspace']"));
    await d.executeScript("arguments[0].focus()", switcher);
    await d.switchTo().activeElement().sendKeys(Key.ENTER);
    await waitFor(async () => {
      const [group] = await d.findElements(By.css("[role=menu] [role=group][aria-label='This device only']"));
      return group && /My Notes/.test(await group.getAttribute("textContent"));
    }, { what: "this workspace in the list" });
    await d.switchTo().activeElement().sendKeys(Key.ESCAPE);
    await noDialog(d);

    // Favorite and pin Alpha from its header, then open the pin with its shortcut.
    await tap(await d.findElement(By.css(`[role=treeitem][data-row-id="${alphaId}"]`)));
    await waitFor(async () => (await d.getCurrentUrl()).endsWith(`/p/${alphaId}`), { what: "Alpha" });
    await tap(await button(d, "Add to favorites", "[data-testid=top-bar]"));
    await tap(await button(d, "Pin to bottom bar", "[data-testid=top-bar]"));
    await waitFor(async () => (await d.findElements(By.css(`[role=tab][data-pin-id="${alphaId}"]`))).length === 1, { what: "the pin tab" });
    await tap(await sidebarEntry(d, "Journals"));
    await tap(await waitFor(async () => (await d.findElements(By.css("[data-journal-id]")))[0], { what: "the journal entry" }));
    await waitFor(async () => (await d.getCurrentUrl()) === journalUrl, { what: "the journal again" });
    const tab = await d.findElement(By.css(`[role=tab][data-pin-id="${alphaId}"]`));
    assert.match(await tab.getAttribute("title"), /\(Ctrl\+1\)$/);
    await d.actions().keyDown(Key.CONTROL).sendKeys("1").keyUp(Key.CONTROL).perform();
    await waitFor(async () => (await d.getCurrentUrl()).endsWith(`/p/${alphaId}`), { what: "the pin opened by Ctrl+1" });

    // The folder row opens its listing, which lists Alpha.
    await tap(await d.findElement(By.css(`[role=treeitem][data-row-id="${travelId}"]`)));
    const listing = await waitFor(async () => (await d.findElements(By.css(`[data-testid=folder-listing][data-folder-id="${travelId}"]`)))[0], {
      what: "the folder listing",
    });
    await waitFor(async () => (await listing.findElements(By.css(`[data-item-id="${alphaId}"]`))).length === 1, { what: "Alpha in the listing" });
    await tap(await sidebarEntry(d, "All pages"));
    await waitFor(async () => (await d.findElements(By.css(`[data-testid=folder-listing][data-folder-id=all] [data-item-id="${alphaId}"]`))).length === 1, {
      what: "Alpha in All pages",
    });

    // Drag the page filled from the template into Travel with real pointer input.
    const blankId = blankUrl.split("/p/")[1];
    const rowSel = (id) => `nav[aria-label=Sidebar] [role=treeitem][data-row-id="${id}"]`;
    await drag(app.env, await screenPoint(d, app.env, rowSel(blankId), 0.3), await screenPoint(d, app.env, rowSel(travelId), 0.3));
    await waitFor(
      () => d.executeScript(`return document.querySelector('[role=treeitem][data-row-id="${blankId}"]')?.getAttribute("aria-level")`).then((l) => l === "2"),
      { what: "the dragged page inside Travel" },
    );

    // A shared address saved to the inbox from the share route.
    const appOrigin = workspaceBase.split("/w/")[0];
    await navigateTo(d, `${appOrigin}/share?url=${encodeURIComponent("https://example.com/read-later")}&title=Read%20later`);
    await waitFor(async () => (await d.findElements(By.css("[data-testid=share-screen] form"))).length === 1, { what: "the share sheet" });
    await tap(await button(d, "Save", "[data-testid=share-screen]"));
    await waitFor(async () => (await d.getCurrentUrl()).startsWith(workspaceBase), { what: "back in the workspace" });
    await tap(await sidebarEntry(d, "Inbox"));
    await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll("[data-testid=folder-listing] [data-item-id]")].some((e) => e.textContent.includes("Read later"))`),
      { what: "the shared page in the inbox" },
    );

    // A narrow window: the bar's Pages screen, a page, and Back.
    const [win] = visibleWindows(app.env, "Norvane");
    spawnSync("xdotool", ["windowsize", win, "720", "700"], { env: app.env });
    const pagesTab = await waitFor(async () => (await d.findElements(By.css("nav[aria-label=Primary] button")))[0], { what: "the narrow bar" });
    await pagesTab.click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=pages-screen] [role=treeitem]"))).length > 0, { what: "the Pages screen" });
    const row = await d.findElement(By.css(`[data-testid=pages-screen] [role=treeitem][data-row-id="${travelId}"]`));
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", row);
    // A notice may still cover the row for a moment.
    await waitFor(async () => (await row.click(), true), { what: "a click on the folder row" });
    await waitFor(async () => (await d.findElements(By.css(`[data-testid=folder-listing][data-folder-id="${travelId}"]`))).length === 1, {
      what: "the listing from the Pages screen",
    });
    const item = await d.findElement(By.css(`[data-item-id="${alphaId}"]`));
    await waitFor(async () => (await item.click(), true), { what: "a click on Alpha" });
    await waitFor(async () => (await d.getCurrentUrl()).endsWith(`/p/${alphaId}`), { what: "Alpha in the narrow window" });
    await tap(await button(d, "Back", "[data-testid=top-bar]"));
    await waitFor(async () => (await d.getCurrentUrl()).includes(`folder=${travelId}`), { what: "back to the listing" });
    spawnSync("xdotool", ["windowsize", win, "1200", "800"], { env: app.env });
    await waitFor(async () => (await d.findElements(By.css("[data-testid=sidebar-slot]"))).length === 1, { what: "the wide layout" });
    await sleep(500);
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()).startsWith(workspaceBase), { what: "the workspace after the restart" });
    await waitFor(async () => {
      const labels = await treeLabels(d);
      return labels.includes("Travel") && !labels.includes("Alpha (copy)") && !labels.includes("Areas");
    }, { what: "the tree after the restart" });
    await waitFor(async () => (await d.findElements(By.css(`[role=tab][data-pin-id="${alphaId}"]`))).length === 1, { what: "the pin after the restart" });
    await waitFor(async () => (await d.findElements(By.css(`section[aria-label=Favorites] [data-row-id="${alphaId}"]`))).length === 1, {
      what: "the favorite after the restart",
    });
  });
});
