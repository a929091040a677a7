// Settings as a new user finds them: the side navigation of a device without
// a server, the theme in Appearance followed by the window frame, an alias
// address and the About page without a server.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { createWorkspaceFromSetup, freshHome, visibleWindows, waitFor, withProgram } from "../lib/harness.mjs";
import { editorAtEnd, insertFromMenu } from "../lib/editor.mjs";
import { runFromPalette } from "../lib/ui.mjs";

const home = freshHome();
after(() => home.cleanup());

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const clickText = async (d, text, what = text) => (await waitFor(async () => (await byText(d, text))[0], { what }))?.click();

function themeVariant(env) {
  const ids = visibleWindows(env, "Norvane");
  if (ids.length === 0) return null;
  const r = spawnSync("xprop", ["-id", ids[0], "_GTK_THEME_VARIANT"], { env, encoding: "utf8" });
  return /"(\w+)"/.exec(r.stdout)?.[1] ?? null;
}

test("settings: pages of a device without a server, theme, alias and About", async () => {
  await withProgram(home, async (d, app) => {
    const pageUrl = await createWorkspaceFromSetup(d);
    const base = pageUrl.replace(/\/p\/[^/]+$/, "");

    await d.get(`${base}/settings`);
    await waitFor(async () => (await d.getCurrentUrl()).endsWith("/settings/general"), { what: "the first page, General" });
    const nav = await waitFor(async () => (await d.findElements(By.css('[data-testid="settings-nav"] a')))[0] && d.findElements(By.css('[data-testid="settings-nav"] a')), { what: "the side navigation" });
    const labels = await Promise.all(nav.map((a) => a.getText()));
    // Without a server: no account, member or token pages; pages come in their fixed order.
    const noServer = ["General", "Sync", "Import & export", "AI", "Appearance", "Shortcuts", "Storage", "About"];
    assert.deepEqual(labels, noServer.filter((l) => labels.includes(l)));
    for (const l of ["General", "Appearance", "Storage", "About"]) assert.ok(labels.includes(l), `${l} in ${labels}`);
    const name = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Workspace name"]')))[0], { what: "the name field" });
    assert.equal(await name.getAttribute("value"), "My Notes");

    await clickText(d, "Appearance");
    await clickText(d, "Dark", "the Dark theme button");
    await waitFor(async () => (await d.executeScript("return document.documentElement.classList.contains('dark')")) === true, { what: "the dark page" });
    await waitFor(() => themeVariant(app.env) === "dark", { what: "the window's dark variant" });
    await clickText(d, "Light", "the Light theme button");
    await waitFor(() => themeVariant(app.env) !== "dark", { what: "the window to leave its dark variant" });

    // An alias fragment opens its page; an unknown page goes back to the index and on to General.
    await d.get(`${base}/settings#files`);
    await waitFor(async () => (await d.getCurrentUrl()).endsWith("/settings/storage"), { what: "Storage from #files" });
    await waitFor(async () => /\d+ pages?/.test(await d.findElement(By.css('[data-testid="search-index-count"]')).getText()), { what: "the search index count" });
    // Files on this device, and "Free now" when there are any.
    const deviceLine = await waitFor(
      () => d.executeScript(`return [...document.querySelectorAll("*")].map((e) => e.textContent).find((t) => /^This device: \\d+ files?, /.test(t)) ?? null`),
      { what: "the files on this device" },
    );
    if (!/^This device: 0 files/.test(deviceLine)) {
      await clickText(d, "Free now");
      await waitFor(
        () => d.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => /Freed|Nothing to free/.test(t.textContent))`),
        { what: "the Free now report", timeout: 30000 },
      );
    }
    await d.get(`${base}/settings/members`);
    await waitFor(async () => (await d.getCurrentUrl()).endsWith("/settings/general"), { what: "General instead of Members" });

    // Shortcuts: record Ctrl+Alt+P for "New page", then use it.
    await clickText(d, "Shortcuts");
    const row = await waitFor(async () => (await d.findElements(By.css("#shortcut-new-page")))[0], { what: "the New page row" });
    await row.findElement(By.xpath(".//button[normalize-space(.)='Change']")).click();
    await waitFor(async () => (await d.findElements(By.css('[data-testid="shortcut-recorder"]'))).length > 0, { what: "the recorder" });
    await d.actions().keyDown(Key.SHIFT).keyUp(Key.SHIFT).perform();
    assert.equal((await d.findElements(By.css('[data-testid="shortcut-recorder"]'))).length, 1, "Shift alone changes nothing");
    await d.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("p").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    await waitFor(
      async () => (await d.executeScript('return document.querySelector("[data-testid=shortcut-announcement]").textContent')) === "New page: Ctrl Alt P.",
      { what: "the saved message" },
    );
    const stored = await d.executeScript('return localStorage.getItem("norvane:shortcuts")');
    assert.deepEqual(JSON.parse(stored), { v: 1, keys: { "new-page": "Mod+Alt+KeyP" } });
    const before = await d.getCurrentUrl();
    await d.findElement(By.css("body")).click();
    await d.actions().keyDown(Key.CONTROL).keyDown(Key.ALT).sendKeys("p").keyUp(Key.ALT).keyUp(Key.CONTROL).perform();
    await waitFor(async () => /\/p\/[^/]+$/.test(await d.getCurrentUrl()) && (await d.getCurrentUrl()) !== before, { what: "a new page from Ctrl+Alt+P" });
    await d.get(`${base}/settings/about`);

    await clickText(d, "About");
    await waitFor(async () => (await byText(d, "Server not running")).length > 0, { what: "the health badge" });
    assert.equal(await d.findElement(By.css('[data-testid="app-version"]')).getText(), "0.13.0");
    await d.findElement(By.css('button[aria-label="View third-party notices"]')).click();
    await waitFor(async () => (await d.findElement(By.css('[data-slot="dialog-content"] pre')).getText()).includes("react"), { what: "the notices text" });
    await d.findElement(By.css("body")).sendKeys(Key.ESCAPE);
    await waitFor(async () => (await d.findElements(By.css('[data-slot="dialog-content"]'))).length === 0, { what: "the notices to close" });
    // The licence dialog shows the product's licence file.
    await d.findElement(By.css('button[aria-label="View license"]')).click();
    const licence = await waitFor(async () => {
      const text = await d.findElement(By.css('[data-slot="dialog-content"] pre')).getText();
      return text !== "Loading..." && text;
    }, { what: "the license text" });
    assert.match(licence, /MIT License/);
    assert.ok((await byText(d, "License")).length > 0);
    await d.findElement(By.css("body")).sendKeys(Key.ESCAPE);

    // Deleting this device-only workspace takes its exact name.
    await d.get(`${base}/settings/general`);
    await (
      await waitFor(async () => (await d.findElements(By.xpath("//button[normalize-space(.)='Delete workspace']")))[0], { what: "the Danger zone's button" })
    ).click();
    const field = await waitFor(async () => (await d.findElements(By.css('[data-slot="dialog-content"] input')))[0], { what: "the name field" });
    const confirm = async () =>
      (await d.findElements(By.xpath("//*[@data-slot='dialog-content']//button[normalize-space(.)='Delete workspace']")))[0];
    await field.sendKeys("My Note");
    assert.equal(await (await confirm()).isEnabled(), false);
    await field.sendKeys("s ");
    await waitFor(async () => (await confirm()).isEnabled(), { what: "the delete button to enable" });
    await (await confirm()).click();
    await waitFor(async () => (await byText(d, "Workspace deleted")).length > 0, { what: "the notice" });
    await waitFor(async () => !(await d.getCurrentUrl()).includes(base), { what: "leaving the deleted workspace" });
  });
});

test("settings: General's Daily tasks sources become the default of a Daily tasks block", async () => {
  const home2 = freshHome();
  try {
    await withProgram(home2, async (d) => {
      const pageUrl = await createWorkspaceFromSetup(d);
      await insertFromMenu(d, await editorAtEnd(d), "database");
      await waitFor(async () => (await d.findElements(By.css("[data-inline-database] [role=grid]"))).length === 1, { what: "a database on the page" });

      // Settings from the palette, in the same window, so nothing waits on a reload.
      await runFromPalette(d, "Open settings");
      await waitFor(async () => (await d.getCurrentUrl()).includes("/settings/general"), { what: "Settings → General" });
      await waitFor(async () => (await byText(d, "The databases a Daily tasks block lists when it has no sources of its own. Saved for you in this workspace only.")).length > 0, { what: "the Daily tasks section" });
      assert.ok((await byText(d, "No sources yet")).length > 0);
      // The palette may still be fading out over the page: click once nothing covers the button.
      const add = await waitFor(async () => (await d.findElements(By.xpath("//button[normalize-space(.)='Add database']")))[0], { what: "Add database" });
      await d.executeScript("arguments[0].scrollIntoView({ block: 'center' })", add);
      await waitFor(() => add.click().then(() => true, () => false), { what: "Add database to take the click" });
      const find = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Search databases']")))[0], { what: "the database search" });
      await find.sendKeys("untitled");
      await (await waitFor(async () => (await d.findElements(By.css("input[aria-label='Use Untitled database']")))[0], { what: "the database found" })).click();
      await waitFor(async () => (await byText(d, "Needs a Status or Checkbox property")).length > 0, { what: "the chosen source opened" });
      assert.equal((await byText(d, "No sources yet")).length, 0);

      // Back on the page, a new Daily tasks block without sources of its own lists the default.
      await d.navigate().back();
      await waitFor(async () => (await d.getCurrentUrl()).split("?")[0] === pageUrl, { what: "the page again" });
      await insertFromMenu(d, await editorAtEnd(d), "daily tasks");
      await waitFor(async () => (await d.findElements(By.xpath("//*[@data-daily-tasks]//button[normalize-space(.)='Untitled database']"))).length === 1, { what: "the block's sources from the default" });
    });
  } finally {
    home2.cleanup();
  }
});
