// Reading what the program shows: buttons by their text, notices, the page
// body; opening the import dialog and running a command from the palette.
import { By, Key } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";

/** The last button with the text (a dialog's button comes after the page's). */
export const button = (d, text) =>
  waitFor(async () => (await d.findElements(By.xpath(`//button[normalize-space()=${JSON.stringify(text)}]`))).at(-1), { what: `the button "${text}"` });

/** Whether a notice holding the text is shown. */
export const toastShown = (d, text) =>
  d.executeScript(`return [...document.querySelectorAll("[data-sonner-toast]")].some((t) => t.textContent.includes(arguments[0]))`, text);

/**
 * The button `label` of the notice holding `text`, once that notice is at
 * rest. A notice slides in (and moves when another one arrives): a click
 * aimed at its button while it moves lands where the button was a moment
 * before, on the notice's own box, and presses nothing.
 */
export const noticeButton = (d, text, label, { timeout = 15000 } = {}) =>
  waitFor(
    () =>
      d.executeScript(
        `const [text, label] = arguments;
         for (const t of document.querySelectorAll("[data-sonner-toast]")) {
           if (!t.textContent.includes(text) || t.dataset.mounted !== "true" || t.dataset.removed === "true" || t.dataset.visible === "false") continue;
           // Behind the front notice, a collapsed one's buttons are covered.
           if (t.dataset.front !== "true" && t.dataset.expanded !== "true") continue;
           const b = [...t.querySelectorAll("button")].find((x) => x.textContent.trim() === label);
           if (b && t.getAnimations().length === 0) return b;
         }
         return null;`,
        text,
        label,
      ),
    { what: `the button "${label}" of the notice "${text}" at rest`, timeout },
  );

/**
 * Replaces what a text field holds by typing, as a user does: all of it
 * selected, deleted, then `keys`. WebDriver's clear() sets the value and
 * fires only "change", which the page's controlled fields do not take for
 * input: their next redraw puts the old text back under the new keys.
 */
export async function typeOver(field, ...keys) {
  // Separate calls: this driver keeps Ctrl held past a chord's release within one call.
  await field.sendKeys(Key.chord(Key.CONTROL, "a"));
  await field.sendKeys(Key.BACK_SPACE, ...keys);
}

/** The text of the open page's body, or null. */
export const bodyText = (d) => d.executeScript(`return document.querySelector(".ProseMirror")?.textContent ?? null`);

/** Opens the import dialog from the workspace's Import & export settings. */
export async function openImport(d) {
  const url = await d.getCurrentUrl();
  await d.get(url.replace(/(\/w\/[^/]+).*$/, "$1/settings/data"));
  await (await button(d, "Import…")).click();
  await waitFor(async () => (await d.findElements(By.xpath("//*[@role='dialog']//*[normalize-space()='Import notes']"))).length > 0, { what: "the import dialog" });
}

/** Opens the palette with Ctrl+K and runs the action named `name` with Enter. */
export async function runFromPalette(d, name) {
  await d.findElement(By.css("body")).sendKeys(Key.chord(Key.CONTROL, "k"));
  const field = await waitFor(async () => (await d.findElements(By.css('input[placeholder="Search pages and actions"]')))[0], { what: "the palette" });
  await field.sendKeys(name);
  await waitFor(async () => (await d.findElements(By.xpath(`//*[@cmdk-item][contains(., ${JSON.stringify(name)})]`))).length > 0, { what: `the action ${name}` });
  await field.sendKeys(Key.ENTER);
}
