// Steps on a database's table in the running program.
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";

/** The cell of the row with this title and the column with this name. */
export async function cell(d, rowTitle, column) {
  const id = await d.executeScript(
    `const [rowTitle, column] = arguments;
     const head = [...document.querySelectorAll("[role=columnheader]")].find((h) => h.querySelector("[data-db-column]")?.getAttribute("data-db-column") === column);
     const titleId = document.querySelector("[role=grid] [role=columnheader]").getAttribute("data-prop-id");
     const row = [...document.querySelectorAll("[role=grid] [data-row-id]")].find((r) => r.querySelector('[data-prop-id="' + titleId + '"]')?.textContent.replace("Open", "").trim() === rowTitle);
     return row && head ? [row.getAttribute("data-row-id"), head.getAttribute("data-prop-id")] : null;`,
    rowTitle,
    column,
  );
  assert.ok(id, `cell ${rowTitle} / ${column}`);
  return d.findElement(By.css(`[data-row-id="${id[0]}"] [data-prop-id="${id[1]}"]`));
}

/** The titles of the drawn rows, top to bottom. */
export const rowTitles = (d) =>
  d.executeScript(`
    const title = document.querySelector("[role=grid] [role=columnheader]")?.getAttribute("data-prop-id");
    return [...document.querySelectorAll("[role=grid] [data-row-id]")]
      .sort((a, b) => a.getBoundingClientRect().top - b.getBoundingClientRect().top)
      .map((r) => r.querySelector('[data-prop-id="' + title + '"]')?.textContent.replace("Open", "").trim());
  `);

/** The text of the cell of a row (by title) and a column (by name). */
export const cellText = (d, rowTitle, column) =>
  d.executeScript(
    `const [rowTitle, column] = arguments;
     const head = [...document.querySelectorAll("[role=columnheader]")].find((h) => h.querySelector("[data-db-column]")?.getAttribute("data-db-column") === column);
     const titleId = document.querySelector("[role=grid] [role=columnheader]").getAttribute("data-prop-id");
     const row = [...document.querySelectorAll("[role=grid] [data-row-id]")].find((r) => r.querySelector('[data-prop-id="' + titleId + '"]')?.textContent.replace("Open", "").trim() === rowTitle);
     const cell = row && head && row.querySelector('[data-prop-id="' + head.getAttribute("data-prop-id") + '"]');
     return cell ? (cell.querySelector("input[type=checkbox]") ? String(cell.querySelector("input[type=checkbox]").checked) : cell.textContent.trim()) : null;`,
    rowTitle,
    column,
  );

/** A button by its accessible name or its text. */
export const button = (d, name) => waitFor(async () => (await d.findElements(By.xpath(`//button[@aria-label=${JSON.stringify(name)} or normalize-space(.)=${JSON.stringify(name)}]`)))[0], { what: `the button ${name}` });

/** Adds a property of the type (its menu label) from "Add a property" and closes the new column's menu. */
export async function addProperty(d, type) {
  await (await button(d, "Add a property")).click();
  const item = await waitFor(async () => (await d.findElements(By.xpath(`//*[@role="menuitemradio"][normalize-space(.)=${JSON.stringify(type)}]`)))[0], { what: `the type ${type}` });
  await item.click();
  // The new column's menu opens with its name field focused.
  const name = await waitFor(async () => (await d.findElements(By.css("[data-db-column-menu] input[aria-label='Property name']")))[0], { what: "the new column's menu" });
  await name.sendKeys(Key.ESCAPE);
  await waitFor(async () => (await d.findElements(By.css("[data-db-column-menu]"))).length === 0, { what: "the menu to close" });
  await waitFor(async () => (await d.findElements(By.css(`[data-db-column="${type}"]`))).length === 1, { what: `the ${type} column` });
}

/** Adds a row from "New row" with its title typed. */
export async function newRow(d, title) {
  await (await button(d, "New row")).click();
  const editor = await waitFor(async () => (await d.findElements(By.css("[data-db-editor]")))[0], { what: "the title editor" });
  await editor.sendKeys(title, Key.ENTER);
  await waitFor(async () => (await rowTitles(d)).includes(title), { what: `the row ${title}` });
}
