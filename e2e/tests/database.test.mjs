// A database as a new user makes one: from the sidebar, properties of
// several types, rows typed into cells, filter, sort and group, a board
// with cards dragged by pointer and by keyboard, undo; then a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { freshHome, launch, waitFor, quitLikeAUser, createWorkspaceFromSetup, visibleWindows, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { addProperty, button, cell, cellText, newRow, rowTitles } from "../lib/database.mjs";

const home = freshHome();
after(() => home.cleanup());
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Chooses an option of a native select by its text. */
async function choose(select, text) {
  const option = await select.findElement(By.xpath(`.//option[normalize-space(.)=${JSON.stringify(text)}]`));
  await option.click();
  await sleep(150);
}

const xdotool = (env, ...args) => spawnSync("xdotool", args, { env, encoding: "utf8" });

function windowOrigin(env) {
  const boxes = visibleWindows(env, "Norvane").map((id) => {
    const info = spawnSync("xwininfo", ["-id", id], { env, encoding: "utf8" }).stdout;
    const num = (label) => Number(info.match(new RegExp(`${label}:\\s+(-?\\d+)`))?.[1] ?? 0);
    return { x: num("Absolute upper-left X"), y: num("Absolute upper-left Y"), area: num("Width") * num("Height") };
  });
  return boxes.sort((a, b) => b.area - a.area)[0];
}

async function pointerDrag(env, from, to) {
  xdotool(env, "mousemove", String(from.x), String(from.y));
  await sleep(150);
  xdotool(env, "mousedown", "1");
  await sleep(100);
  for (let i = 1; i <= 20; i++) {
    xdotool(env, "mousemove", String(Math.round(from.x + ((to.x - from.x) * i) / 20)), String(Math.round(from.y + ((to.y - from.y) * i) / 20)));
    await sleep(40);
  }
  await sleep(200);
  xdotool(env, "mouseup", "1");
  await sleep(300);
}

const center = (d, css) =>
  d.executeScript(`const r = document.querySelector(arguments[0]).getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + Math.min(r.height / 2, 16) };`, css);

/** The card titles of the board column with that label. */
const columnCards = (d, label) =>
  d.executeScript(
    `const col = [...document.querySelectorAll("[data-db-column-key]")].find((c) => c.getAttribute("aria-label") === arguments[0]);
     return col ? [...col.querySelectorAll("[data-db-card]")].map((c) => c.firstElementChild.textContent.trim()) : null;`,
    label,
  );

test("a database from the sidebar: columns, rows, filter, sort, group, board and undo survive a restart", async () => {
  let app = await launch(home);
  let dbUrl;
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    // A first start shows the sidebar as a rail; open it as a user would.
    await (await button(d, "Keep sidebar open")).click();
    await (await button(d, "New database")).click();
    dbUrl = await waitFor(async () => {
      const url = await d.getCurrentUrl();
      return /\/d\/[^/]+/.test(url) ? url : null;
    }, { what: "the database screen" });
    await waitFor(async () => (await d.findElements(By.css("[role=grid]"))).length === 1, { what: "the table" });

    for (const type of ["Number", "Select", "Date", "Checkbox", "Status"]) await addProperty(d, type);
    for (const t of ["Alpha", "Beta", "Gamma"]) await newRow(d, t);
    assert.deepEqual(await rowTitles(d), ["Alpha", "Beta", "Gamma"]);

    // A row dragged by keyboard from its handle, which the row holding the active cell shows:
    // Gamma goes above Beta; Mod+Z puts it back.
    await (await cell(d, "Gamma", "Number")).click();
    await d.executeScript(
      `const titleId = document.querySelector("[role=grid] [role=columnheader]").getAttribute("data-prop-id");
       const row = [...document.querySelectorAll("[role=grid] [data-row-id]")].find((r) => r.querySelector('[data-prop-id="' + titleId + '"]')?.textContent.replace("Open", "").trim() === "Gamma");
       row.querySelector("button[aria-label='Drag to reorder']").focus();`,
    );
    for (const k of [Key.SPACE, Key.ARROW_UP, Key.SPACE]) {
      await d.actions().sendKeys(k).perform();
      await sleep(300);
    }
    await waitFor(async () => (await rowTitles(d)).join() === "Alpha,Gamma,Beta", { what: "Gamma dragged above Beta" });
    await sleep(600);
    await (await d.findElement(By.css("[role=grid]"))).sendKeys(Key.chord(Key.CONTROL, "z"));
    await waitFor(async () => (await rowTitles(d)).join() === "Alpha,Beta,Gamma", { what: "the drag undone" });

    // A number typed into its cell; Mod+Z takes the last edit back.
    await (await cell(d, "Beta", "Number")).click();
    const grid = await d.findElement(By.css("[role=grid]"));
    await grid.sendKeys("4");
    const numberEditor = await d.findElement(By.css("[data-db-editor]"));
    await numberEditor.sendKeys("2", Key.ENTER);
    await waitFor(async () => (await cellText(d, "Beta", "Number")) === "42", { what: "42 in the cell" });
    await (await cell(d, "Alpha", "Number")).click();
    await grid.sendKeys("7");
    await (await d.findElement(By.css("[data-db-editor]"))).sendKeys(Key.ENTER);
    await waitFor(async () => (await cellText(d, "Alpha", "Number")) === "7", { what: "7 in the cell" });
    await sleep(600);
    await grid.sendKeys(Key.chord(Key.CONTROL, "z"));
    await waitFor(async () => (await cellText(d, "Alpha", "Number")) === "", { what: "the undone edit" });
    assert.equal(await cellText(d, "Beta", "Number"), "42");

    // A select option made from the picker; a checkbox ticked in place.
    const select = await cell(d, "Gamma", "Select");
    await select.click();
    await grid.sendKeys(Key.ENTER);
    const search = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Search or create an option']")))[0], { what: "the option picker" });
    await search.sendKeys("Urgent", Key.ENTER);
    await waitFor(async () => (await cellText(d, "Gamma", "Select")) === "Urgent", { what: "the new option in the cell" });
    await (await (await cell(d, "Beta", "Checkbox")).findElement(By.css("input[type=checkbox]"))).click();
    await waitFor(async () => (await cellText(d, "Beta", "Checkbox")) === "true", { what: "the ticked box" });

    // A row's body written in the peek, opened with Space on its title.
    await (await cell(d, "Alpha", "Name")).click();
    await grid.sendKeys(Key.SPACE);
    await waitFor(async () => (await d.getCurrentUrl()).includes("row="), { what: "the row in the address" });
    const body = await waitFor(async () => (await d.findElements(By.css("[data-db-peek] .ProseMirror[contenteditable=true]")))[0], { what: "the row's body in the peek" });
    await body.click();
    await body.sendKeys("Notes about alpha");
    await waitFor(async () => (await body.getText()).includes("Notes about alpha"), { what: "the typed body" });
    // The row is pinned from the peek's top line: it gets a tab in the pin bar.
    await (await d.findElement(By.css("[data-db-peek] button[aria-label='Pin to bottom bar']"))).click();
    const pinBar = () => d.executeScript(`return [document.querySelector("[data-db-peek] [aria-label$='bottom bar']")?.getAttribute("aria-label"), document.querySelector("[data-testid=pin-bar] [role=tablist][aria-label=Pinned]")?.textContent ?? null]`);
    await waitFor(async () => {
      const [button, tabs] = await pinBar();
      if (!(tabs ?? "").includes("Alpha")) throw new Error(`pin button ${button}, pin bar ${tabs}`);
      return true;
    }, { what: "the row's tab in the pin bar" });
    await (await d.findElement(By.css("[data-db-peek] button[aria-label='Unpin from bottom bar']"))).click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=pin-bar] [role=tablist]"))).length === 0, { what: "the pin bar empty again" });
    await sleep(600);
    await (await d.findElement(By.css("[data-db-peek] button[aria-label=Close]"))).click();
    await waitFor(async () => (await d.findElements(By.css("[data-db-peek]"))).length === 0, { what: "the peek to close" });

    // Filter on the title, then remove it.
    await (await d.findElement(By.css("[data-db-tool=filter]"))).click();
    await (await button(d, "Add filter")).click();
    const value = await waitFor(async () => (await d.findElements(By.css("[data-db-filter-editor] input[aria-label=Value]")))[0], { what: "the filter value" });
    await value.sendKeys("mm");
    await waitFor(async () => JSON.stringify(await rowTitles(d)) === JSON.stringify(["Gamma"]), { what: "the filtered rows" });
    await (await button(d, "Delete filter")).click();
    await waitFor(async () => (await rowTitles(d)).length === 3, { what: "all rows again" });
    await (await d.findElement(By.css("[data-db-tool=filter]"))).sendKeys(Key.ESCAPE);

    // Sort by the title, descending.
    await (await d.findElement(By.css("[data-db-tool=sort]"))).click();
    await (await button(d, "Add sort")).click();
    await choose(await d.findElement(By.css("select[aria-label='Sort direction']")), "Descending");
    await waitFor(async () => JSON.stringify(await rowTitles(d)) === JSON.stringify(["Gamma", "Beta", "Alpha"]), { what: "the sorted rows" });
    await (await button(d, "Delete sort")).click();
    await d.actions().sendKeys(Key.ESCAPE).perform();

    // Group by the status.
    await (await d.findElement(By.css("[data-db-tool=group]"))).click();
    await choose(await waitFor(async () => (await d.findElements(By.css("select[aria-label='Group by']")))[0]), "Status");
    await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(@aria-label, 'No Status, 3 rows')]"))).length === 1, { what: "the status groups" });
    if ((await d.findElements(By.css("select[aria-label='Group by']"))).length === 0) await (await d.findElement(By.css("[data-db-tool=group]"))).click();
    await choose(await waitFor(async () => (await d.findElements(By.css("select[aria-label='Group by']")))[0]), "None");
    await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(@aria-label, 'No Status, 3 rows')]"))).length === 0, { what: "the groups to go" });
    await d.actions().sendKeys(Key.ESCAPE).perform();

    // A board: drag a card by pointer, then one by keyboard.
    await (await button(d, "Add a view")).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//button[normalize-space(.)='Board']")))[0])).click();
    await waitFor(async () => (await columnCards(d, "No Status"))?.length === 3, { what: "the board" });
    const origin = windowOrigin(app.env);
    const from = await center(d, `[data-db-card]`);
    const to = await center(d, `[data-db-column-key]:nth-of-type(3)`);
    await pointerDrag(app.env, { x: origin.x + from.x, y: origin.y + from.y }, { x: origin.x + to.x, y: origin.y + to.y + 30 });
    await waitFor(async () => (await columnCards(d, "In progress"))?.length === 1, { what: "the card dragged by pointer" });

    const card = await d.findElement(By.xpath("//*[@data-db-column-key][@aria-label='No Status']//*[@data-db-card]"));
    const moving = await card.getAttribute("data-db-card");
    await d.executeScript("arguments[0].focus()", card);
    await card.sendKeys(Key.SPACE);
    await sleep(200);
    await d.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await sleep(200);
    await d.actions().sendKeys(Key.ARROW_RIGHT).perform();
    await sleep(200);
    await d.actions().sendKeys(Key.SPACE).perform();
    await waitFor(async () => (await d.findElements(By.xpath(`//*[@data-db-column-key][@aria-label!='No Status']//*[@data-db-card='${moving}']`))).length === 1, { what: "the card moved by keyboard" });
    // A column hidden from its menu comes back from "Hidden groups".
    await (await button(d, "Menu of the Done column")).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//button[normalize-space(.)='Hide group']")))[0], { what: "the column menu" })).click();
    await waitFor(async () => (await columnCards(d, "Done")) === null, { what: "the Done column hidden" });
    await (await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(normalize-space(.), 'Hidden groups')]")))[0], { what: "the hidden groups button" })).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//button[starts-with(normalize-space(.), 'Show Done')]")))[0], { what: "Show Done" })).click();
    await waitFor(async () => (await columnCards(d, "Done")) !== null, { what: "the Done column shown again" });
    await sleep(500);
    await quitLikeAUser(app);
  } catch (err) {
    if (process.env.E2E_SHOTS) (await import("node:fs")).writeFileSync(process.env.E2E_SHOTS, Buffer.from(await app.driver.takeScreenshot(), "base64"));
    throw err;
  } finally {
    await app.quit();
  }

  await withProgram(home, async (d) => {
    const dbId = dbUrl.split("?")[0].split("/d/")[1].replace(/\/$/, "");
    await waitFor(async () => /\/w\//.test(await d.getCurrentUrl()), { what: "the workspace" });
    const rail = await d.findElements(By.css("button[aria-label='Keep sidebar open']"));
    if (rail.length) await rail[0].click();
    const item = await waitFor(async () => (await d.findElements(By.css(`[role=treeitem][data-row-id="${dbId}"]`)))[0], { what: "the database in the sidebar" });
    await item.click();
    await waitFor(async () => (await d.getCurrentUrl()).includes(`/d/${dbId}`), { what: "the database after the restart" });
    await waitFor(async () => (await d.findElements(By.css("[data-db-board], [role=grid]"))).length === 1, { what: "the database body" });
    const tab = await waitFor(async () => (await d.findElements(By.css("[data-db-view-tab=Table]")))[0], { what: "the Table tab" });
    // A click on the active tab opens its view options, which would cover the rows.
    if ((await tab.getAttribute("aria-selected")) !== "true") await tab.click();
    await waitFor(async () => (await rowTitles(d)).length === 3, { what: "the rows" });
    assert.equal(await cellText(d, "Beta", "Number"), "42");
    assert.equal(await cellText(d, "Gamma", "Select"), "Urgent");
    assert.equal(await cellText(d, "Beta", "Checkbox"), "true");
    assert.equal(await cellText(d, "Alpha", "Number"), "");
    await (await cell(d, "Alpha", "Name")).click();
    await (await d.findElement(By.css("[role=grid]"))).sendKeys(Key.SPACE);
    await waitFor(async () => {
      const b = (await d.findElements(By.css("[data-db-peek] .ProseMirror")))[0];
      return b && (await b.getText()).includes("Notes about alpha");
    }, { what: "the row's body after the restart" });
    // The row's own page heads with its properties.
    await (await d.findElement(By.css("[data-db-peek] button[aria-label='Open as page']"))).click();
    await waitFor(async () => /\/p\//.test(await d.getCurrentUrl()), { what: "the row's page" });
    await waitFor(async () => ((await d.executeScript(`return document.querySelector("[data-db-row-properties]")?.textContent ?? ""`)) || "").includes("Select"), { what: "the properties on the row's page" });
  });
});

test("a row template with a dated title, a cell and a body makes a row; a row saves as a template", async () => {
  const home2 = freshHome();
  const app = await launch(home2);
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    await (await button(d, "Keep sidebar open")).click();
    await (await button(d, "New database")).click();
    await waitFor(async () => (await d.findElements(By.css("[role=grid]"))).length === 1, { what: "the table" });
    await addProperty(d, "Checkbox");

    await (await button(d, "Row templates")).click();
    await (await button(d, "New template")).click();
    await waitFor(async () => /\/t\/[^/]+$/.test(await d.getCurrentUrl()), { what: "the template editor" });
    const name = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Template name']")))[0], { what: "the name field" });
    await name.sendKeys("Standup");
    await (await d.findElement(By.css("input[aria-label='Default title']"))).sendKeys("Standup {{date}}");
    await (await d.findElement(By.css("[data-db-template-cell=Checkbox] input[type=checkbox]"))).click();
    const body = await waitFor(async () => (await d.findElements(By.css("[data-db-template-body] .ProseMirror[contenteditable=true]")))[0], { what: "the template body" });
    await body.click();
    await body.sendKeys("Agenda items");
    await sleep(800);
    await (await button(d, "Back to database")).click();
    await waitFor(async () => (await d.findElements(By.css("[role=grid]"))).length === 1, { what: "the table again" });

    await (await button(d, "Row templates")).click();
    await (await waitFor(async () => (await d.findElements(By.xpath("//*[@data-db-templates-menu]//button[normalize-space(.)='Standup']")))[0], { what: "the template in the menu" })).click();
    const now = new Date();
    const day = `${now.getFullYear()}-${String(now.getMonth() + 1).padStart(2, "0")}-${String(now.getDate()).padStart(2, "0")}`;
    const title = `Standup ${day}`;
    // The new row opens with its title in the editor.
    const editor = await waitFor(async () => (await d.findElements(By.css("[data-db-editor]")))[0], { what: "the new row's title editor" });
    assert.equal(await editor.getAttribute("value"), title);
    await editor.sendKeys(Key.ESCAPE);
    await waitFor(async () => (await rowTitles(d)).includes(title), { what: "the row from the template" });
    assert.equal(await cellText(d, title, "Checkbox"), "true");

    await (await cell(d, title, "Name")).click();
    await (await d.findElement(By.css("[role=grid]"))).sendKeys(Key.SPACE);
    await waitFor(async () => {
      const b = (await d.findElements(By.css("[data-db-peek] .ProseMirror")))[0];
      return b && (await b.getText()).includes("Agenda items");
    }, { what: "the template's body in the row" });
    await (await button(d, "Save as template")).click();
    await waitFor(async () => (await d.findElements(By.xpath("//*[normalize-space(.)='Saved as template']"))).length > 0, { what: "the saved notice" });
    await (await d.findElement(By.css("[data-db-peek] button[aria-label=Close]"))).click();
    await (await button(d, "Row templates")).click();
    await waitFor(async () => (await d.findElements(By.xpath(`//*[@data-db-templates-menu]//button[normalize-space(.)=${JSON.stringify(title)}]`))).length === 1, { what: "the saved template in the menu" });
  } catch (err) {
    if (process.env.E2E_SHOTS) (await import("node:fs")).writeFileSync(process.env.E2E_SHOTS, Buffer.from(await app.driver.takeScreenshot(), "base64"));
    throw err;
  } finally {
    await app.quit();
    home2.cleanup();
  }
});

test("an inline database and daily tasks from the \"/\" menu: edit the table, open its peek, tick a task, find it all after a restart", async () => {
  const home3 = freshHome();
  let app = await launch(home3);
  let pageUrl;
  try {
    const d = app.driver;
    pageUrl = await createWorkspaceFromSetup(d);
    // The "/" menu makes a database under the page and shows it there.
    const page = await editorAtEnd(d);
    await insertFromMenu(d, page, "database");
    const dbId = await waitFor(async () => (await d.findElements(By.css("[data-inline-database]")))[0]?.getAttribute("data-inline-database"), { what: "the new inline database" });
    await waitFor(async () => (await d.findElements(By.css(`[data-inline-database="${dbId}"] [role=grid]`))).length === 1, { what: "its table" });
    await addProperty(d, "Checkbox");
    const inline = await waitFor(async () => (await d.findElements(By.css(`[data-inline-database="${dbId}"] [role=grid]`)))[0], { what: "the inline table" });
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", inline);
    await (await d.findElement(By.css(`[data-inline-database="${dbId}"] button[aria-label="New row"]`))).click();
    const editor = await waitFor(async () => (await d.findElements(By.css(`[data-inline-database="${dbId}"] [data-db-editor]`)))[0], { what: "the inline title editor" });
    await editor.sendKeys("Inline row", Key.ENTER);
    await waitFor(async () => (await d.executeScript(`return document.querySelector('[data-inline-database="${dbId}"] [role=grid]').textContent`)).includes("Inline row"), { what: "the inline row" });

    // Its peek rides on the page's address.
    await d.executeScript(`document.querySelector('[data-inline-database="${dbId}"] [role=grid]').focus()`);
    await d.actions().sendKeys(Key.ARROW_UP).perform();
    await d.actions().sendKeys(Key.SPACE).perform();
    await waitFor(async () => {
      const url = await d.getCurrentUrl();
      return url.includes("row=") && url.includes(`db=${dbId}`);
    }, { what: "the row and database in the address" });
    const title = await waitFor(async () => (await d.findElements(By.css("[data-db-peek] input[aria-label='Row title']")))[0], { what: "the peek" });
    assert.equal(await title.getAttribute("value"), "Inline row");
    await (await d.findElement(By.css("[data-db-peek] button[aria-label=Close]"))).click();
    await waitFor(async () => (await d.findElements(By.css("[data-db-peek]"))).length === 0, { what: "the peek to close" });

    // A daily tasks block over the same database: tick the task.
    await insertFromMenu(d, page, "daily tasks");
    await (await waitFor(async () => (await d.findElements(By.xpath("//*[@data-daily-tasks]//button[normalize-space(.)='Sources']")))[0], { what: "the daily tasks block" })).click();
    await (await button(d, "Add database")).click();
    const find = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Search databases']")))[0], { what: "the database search" });
    await find.sendKeys("untitled");
    await (await waitFor(async () => (await d.findElements(By.css("input[aria-label='Use Untitled database']")))[0], { what: "the database found" })).click();
    await waitFor(async () => (await d.findElements(By.css("select[aria-label='Status property']"))).length === 1, { what: "the source's settings" });
    await (await button(d, "Done")).click();
    await waitFor(async () => (await d.findElements(By.css("[role=dialog]"))).length === 0, { what: "the sources dialog to close" });
    const tick = await waitFor(async () => (await d.findElements(By.css("[data-daily-tasks] input[aria-label='Complete Inline row']")))[0], { what: "the task in the daily tasks block" });
    await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", tick);
    await tick.click();
    await waitFor(async () => (await d.executeScript(`return document.querySelector("[data-daily-tasks]").textContent`)).includes("completed today"), { what: "completed today" });
    await waitFor(async () => (await d.executeScript(`const c = document.querySelector('[data-inline-database] [role=grid] [data-row-id] input[type=checkbox][aria-label=Checkbox]'); return c && c.checked`)), { what: "the tick in the inline table" });
    await sleep(800);
    await quitLikeAUser(app);
  } catch (err) {
    if (process.env.E2E_SHOTS) (await import("node:fs")).writeFileSync(process.env.E2E_SHOTS, Buffer.from(await app.driver.takeScreenshot(), "base64"));
    throw err;
  } finally {
    await app.quit();
  }
  app = await launch(home3);
  try {
    const d = app.driver;
    await waitFor(async () => (await d.getCurrentUrl()).split("?")[0] === pageUrl, { what: "the page after the restart" });
    await waitFor(async () => ((await d.executeScript(`return document.querySelector('[data-inline-database] [role=grid]')?.textContent ?? ""`)) || "").includes("Inline row"), { what: "the inline database after the restart" });
    await waitFor(async () => ((await d.executeScript(`return document.querySelector("[data-daily-tasks]")?.textContent ?? ""`)) || "").includes("completed today"), { what: "the daily tasks after the restart" });
  } finally {
    await app.quit();
    home3.cleanup();
  }
});
