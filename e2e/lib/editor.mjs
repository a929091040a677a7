// Driving the page editor in end-to-end tests as a user types into it.
import { spawnSync } from "node:child_process";
import { By, Key } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";
import { drag, screenPoint } from "./pointer.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The editable page editor, with the caret at the end of the page. */
export async function editorAtEnd(driver) {
  const editor = await waitFor(async () => (await driver.findElements(By.css(".ProseMirror[contenteditable=true]")))[0], { what: "the editor" });
  await editor.click();
  await caretToEnd(driver);
  return editor;
}

export async function caretToEnd(driver) {
  await driver.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
  await sleep(150);
}

/** Starts a new block at the end of the page and picks `query`'s first match from the "/" menu. */
export async function insertFromMenu(driver, editor, query) {
  // A page whose access settles after it opened (signed in, synced) can draw its editor again
  // once: the keys then go to the editor on the page, not to the one it replaced.
  for (let attempt = 0; ; attempt++) {
    try {
      await caretToEnd(driver);
      await editor.sendKeys(Key.ENTER, "/" + query);
      break;
    } catch (e) {
      if (e?.name !== "StaleElementReferenceError" || attempt === 2) throw e;
      editor = await editorAtEnd(driver);
    }
  }
  await waitFor(async () => (await driver.findElements(By.css(".qv-menu [role=option]"))).length > 0, { what: `the block menu for ${query}` });
  await (await driver.findElement(By.css(".ProseMirror[contenteditable=true]"))).sendKeys(Key.ENTER);
}

/**
 * Opens the block menu of the block `block` with the real pointer (hovering
 * `spot` at `fy` of its height brings the handle; a click on the grip opens
 * the menu) and answers its row labelled `label`.
 */
export async function blockMenuRow(d, app, block, spot, fy, label) {
  await d.executeScript(`document.querySelector(arguments[0]).scrollIntoView({ block: "center" })`, block);
  await waitFor(
    async () => {
      const at = await screenPoint(d, app.env, spot, 0.5, fy);
      spawnSync("xdotool", ["mousemove", String(at.x), String(at.y + 1)], { env: app.env });
      spawnSync("xdotool", ["mousemove", String(at.x), String(at.y)], { env: app.env });
      return d.executeScript(`return document.querySelector(".qv-handle-grip") !== null`);
    },
    { what: `the block handle of ${block}`, timeout: 30000 },
  );
  const grip = await screenPoint(d, app.env, ".qv-handle-grip");
  await drag(app.env, grip, grip);
  return waitFor(async () => (await d.findElements(By.xpath(`//*[@role='menu'][@aria-label='Block menu']//*[@role='menuitem'][.//*[normalize-space()=${JSON.stringify(label)}]]`)))[0], {
    what: `${label} in the block menu`,
  });
}
