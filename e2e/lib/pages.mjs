// Page steps a user takes in the running program: new pages from the
// sidebar, titles and text typed, pages opened from the tree.
import { By, Key } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The page id of the current address, or null. */
export async function currentPageId(driver) {
  const m = /\/p\/([^/?#]+)/.exec(await driver.getCurrentUrl());
  return m ? decodeURIComponent(m[1]) : null;
}

/** The text of the first element matching the selector, or null. */
export async function textOf(driver, css) {
  const found = await driver.findElements(By.css(css));
  return found.length ? (await found[0].getText()).trim() : null;
}

/** Docks the sidebar open when it shows only its rail. */
export async function dockSidebar(driver) {
  const nav = await waitFor(async () => (await driver.findElements(By.css("nav[aria-label=Sidebar]")))[0], { what: "the sidebar" });
  if ((await nav.getAttribute("data-mode")) === "docked") return;
  await nav.findElement(By.css('button[aria-label="Keep sidebar open"], button[title="Keep sidebar open"]')).click();
  await waitFor(async () => (await nav.getAttribute("data-mode")) === "docked", { what: "the docked sidebar" });
}

/** Creates a page with the sidebar's "New page", types its title and returns its id. */
export async function newPage(driver, title) {
  await dockSidebar(driver);
  const before = await currentPageId(driver);
  const button = await waitFor(
    async () => (await driver.findElements(By.xpath("//nav[@aria-label='Sidebar']//button[@aria-label='New page' or .//span[normalize-space()='New page']]")))[0],
    { what: "the New page button" },
  );
  await button.click();
  const id = await waitFor(async () => {
    const now = await currentPageId(driver);
    return now && now !== before ? now : null;
  }, { what: "the new page" });
  const field = await waitFor(async () => (await driver.findElements(By.css('textarea[aria-label="Page title"]')))[0], { what: "the title field" });
  await field.click();
  await field.sendKeys(title);
  await waitFor(
    async () => (await driver.findElements(By.xpath(`//nav[@aria-label='Sidebar']//*[normalize-space()=${JSON.stringify(title)}]`))).length > 0,
    { what: `"${title}" in the sidebar` },
  );
  return id;
}

async function editor(driver) {
  return waitFor(async () => (await driver.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
}

/** Types text at the end of the page body. */
export async function typeInBody(driver, text) {
  // A server workspace's page can draw its editor again once as its access settles; the text
  // then goes to the editor on the page, not to the one it replaced.
  for (let attempt = 0; ; attempt++) {
    try {
      const el = await editor(driver);
      await el.click();
      await driver.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
      await sleep(150);
      await el.sendKeys(text);
      break;
    } catch (e) {
      if (e?.name !== "StaleElementReferenceError" || attempt === 2) throw e;
    }
  }
  await sleep(300);
}

/** Puts a mention of the page at the end of the body, as the link menu does. */
export async function mentionPage(driver, pageId) {
  await editor(driver);
  await driver.executeScript(
    `document.querySelector(".ProseMirror").editor.chain().focus("end").insertContent([{ type: "text", text: "About " }, { type: "pageMention", attrs: { pageId: arguments[0] } }]).run()`,
    pageId,
  );
  await sleep(300);
}

/** Opens a page by clicking its title in the sidebar's tree. */
export async function openFromSidebar(driver, title) {
  const row = await waitFor(
    async () => (await driver.findElements(By.xpath(`//nav[@aria-label='Sidebar']//section[@aria-label='Folders']//*[normalize-space()=${JSON.stringify(title)}]`)))[0],
    { what: `"${title}" in the tree` },
  );
  await row.click();
  await waitFor(
    async () => (await driver.executeScript(`return document.querySelector('textarea[aria-label="Page title"]')?.value ?? null`)) === title,
    { what: `the page "${title}"` },
  );
}

/** Opens a folder of the sidebar's tree with the keyboard. */
export async function expandFolder(driver, title) {
  const row = await waitFor(
    async () => (await driver.findElements(By.xpath(`//nav[@aria-label='Sidebar']//*[@role='treeitem'][.//*[normalize-space()=${JSON.stringify(title)}]]`)))[0],
    { what: `the folder ${title}`, timeout: 30000 },
  );
  if ((await row.getAttribute("aria-expanded")) === "true") return;
  await driver.executeScript("arguments[0].focus()", row);
  await driver.switchTo().activeElement().sendKeys(Key.ARROW_RIGHT);
  await waitFor(async () => (await row.getAttribute("aria-expanded")) === "true", { what: `the open folder ${title}` });
}
