// A new user starts the program, creates a workspace, lands on its welcome
// page, quits through the window's close and comes back to the same page.
// An address loaded into the window opens its screen although the page keeps
// writing its own address meanwhile.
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

test("an address loaded while the page writes its own address opens that screen", async () => {
  await withProgram(home, async (d) => {
    const url = await waitFor(async () => {
      const u = await d.getCurrentUrl();
      return /\/w\/[^/]+\/p\/[^/]+$/.test(u) ? u : null;
    }, { what: "the last page" });
    // The router writes the address as it settles (start-up, redirects); in
    // this engine such a write made while another document loads cancels that load.
    await d.executeScript("setInterval(() => history.replaceState(history.state, '', location.pathname + location.search + location.hash), 2)");
    await d.get(url.replace(/\/p\/[^/]+$/, "/settings/about"));
    await waitFor(async () => (await d.findElements(By.css("[data-testid=settings-page-about]"))).length > 0, {
      what: "the About page",
      timeout: 30000,
    }).catch(async (e) => {
      throw new Error(`${e.message}; at ${await d.getCurrentUrl()}`);
    });
  });
});
