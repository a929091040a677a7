// A new user starts the program, creates a workspace, lands on its welcome
// page, quits through the window's close and comes back to the same page.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, withProgram } from "../lib/harness.mjs";

const home = freshHome();
after(() => home.cleanup());

const byText = (driver, text) => driver.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));

test("a new user creates a workspace and finds it again after a restart", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    await waitFor(async () => (await byText(d, "Welcome to Norvane")).length > 0, { what: "the setup screen" });
    assert.match(await d.getCurrentUrl(), /\/setup$/);
    const input = await d.findElement(By.css('input[name="workspace-name"]'));
    assert.equal(await input.getAttribute("value"), "My Notes");
    assert.ok((await byText(d, "This device only")).length > 0);
    await (await byText(d, "Create workspace"))[0].click();
    pageUrl = await waitFor(async () => {
      const url = await d.getCurrentUrl();
      return /\/w\/[^/]+\/p\/[^/]+$/.test(url) ? url : null;
    }, { what: "the welcome page" });
    await waitFor(async () => (await d.findElements(By.css('[data-testid="page-title"]'))).length > 0, { what: "the page title" });

    // Quit as a user would: the window manager's close.
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: `the same page after the restart (${pageUrl})`, timeout: 8000 }).catch(async (e) => {
      throw new Error(`${e.message}; at ${await d.getCurrentUrl()}`);
    });
    await d.get("norvane://localhost/setup");
    await waitFor(async () => (await byText(d, "New workspace")).length > 0, { what: "the second-workspace setup" });
    assert.ok((await byText(d, "Cancel")).length > 0);
  });
});
