// Steps on a database's table in the running program.
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";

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
