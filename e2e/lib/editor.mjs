// Driving the page editor in end-to-end tests as a user types into it.
import { By, Key } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";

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
  await caretToEnd(driver);
  await editor.sendKeys(Key.ENTER, "/" + query);
  await waitFor(async () => (await driver.findElements(By.css(".qv-menu [role=option]"))).length > 0, { what: `the block menu for ${query}` });
  await editor.sendKeys(Key.ENTER);
}
