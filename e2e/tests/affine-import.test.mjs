// An AFFiNE workspace dump imported from Settings as a new workspace: its
// folder, its favorite, a page mention, a picture and a database come across.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { button, bodyText, openImport, toastShown } from "../lib/ui.mjs";
import { createWorkspaceFromSetup, freshHome, launch, quitLikeAUser, waitFor } from "../lib/harness.mjs";
import { dockSidebar, expandFolder, openFromSidebar } from "../lib/pages.mjs";
import { png, zipFiles } from "../lib/files.mjs";
import { AffineDump, AffinePage } from "../lib/affine-dump.mjs";

const home = freshHome();
after(() => home.cleanup());

function dump() {
  const alpha = new AffinePage("Alpha");
  alpha.add("affine:paragraph", { type: "h6", text: "Deep heading" });
  alpha.add("affine:paragraph", { text: [{ insert: "Next: " }, { insert: " ", attributes: { reference: { type: "LinkedPage", pageId: "beta" } } }] });
  alpha.add("affine:image", { sourceId: "sea" });
  const db = alpha.add("affine:database", {
    title: "Tasks",
    columns: [
      { id: "t", name: "Task", type: "title" },
      { id: "n", name: "Points", type: "number" },
    ],
    cells: { r1: { n: { columnId: "n", value: 5 } } },
  });
  alpha.add("affine:paragraph", { text: "Pack bags" }, db);
  const beta = new AffinePage("Beta");
  beta.add("affine:paragraph", { text: "Beta body" });
  const d = new AffineDump();
  d.page("alpha", "Alpha", alpha).page("beta", "Beta", beta);
  d.records(`db$${d.ws}$folders`, {
    f1: { id: "f1", type: "folder", data: "Work", index: "a0" },
    d1: { id: "d1", type: "doc", data: "alpha", parentId: "f1", index: "a0" },
  });
  d.records(`userdata$u1$${d.ws}$favorite`, { fav: { key: "doc:beta", index: "a0" } });
  d.blob("sea", png(40, 30));
  return d.build();
}

test("affine import: a workspace dump becomes a new workspace with its folder, favorite, mention, picture and database", async () => {
  const archive = join(home.root, "Team space.zip");
  writeFileSync(archive, await zipFiles(dump()));
  const app = await launch(home);
  try {
    const d = app.driver;
    const welcome = await createWorkspaceFromSetup(d);
    const base = welcome.replace(/\/p\/[^/]+$/, "");
    await openImport(d);
    await d.findElement(By.xpath("//label[.//*[normalize-space()='AFFiNE']]//input")).click();
    await (await waitFor(async () => (await d.findElements(By.css("[data-testid=import-files-input]")))[0], { what: "the file picker" })).sendKeys(archive);
    const summary = await waitFor(async () => (await d.findElements(By.css("[data-testid=import-summary]")))[0], { what: "the import preview", timeout: 30000 });
    const text = await summary.getAttribute("textContent");
    assert.match(text, /Pages2/, text);
    assert.match(text, /Databases1/, text);
    await d.findElement(By.xpath("//label[.//*[normalize-space()='New workspace']]//input")).click();
    assert.equal(await d.findElement(By.css("[role=dialog] input[aria-label='Workspace name']")).getAttribute("value"), "Team space");
    await (await button(d, "Import")).click();
    await waitFor(() => toastShown(d, "Imported 2 pages, 1 database, 1 file"), { what: "the import notice", timeout: 30000 });
    await waitFor(async () => !(await d.getCurrentUrl()).startsWith(base), { what: "the imported workspace", timeout: 30000 });

    await dockSidebar(d);
    await waitFor(
      () => d.executeScript(`return document.querySelector("nav[aria-label=Sidebar] [role=tree][aria-label=Favorites]")?.textContent.includes("Beta") ?? false`),
      { what: "Beta among the favorites", timeout: 30000 },
    );
    await expandFolder(d, "Work");
    await openFromSidebar(d, "Alpha");
    await waitFor(async () => (await bodyText(d))?.includes("Deep heading"), { what: "the imported body", timeout: 30000 });
    assert.equal(await d.executeScript(`return document.querySelector(".ProseMirror [data-content-type=heading]")?.getAttribute("data-level") ?? null`), "4");
    assert.match(await bodyText(d), /Next: Beta/);
    await waitFor(() => d.executeScript(`const img = document.querySelector(".qv-image-frame img"); return !!img && img.complete && img.naturalWidth > 0`), { what: "the imported picture", timeout: 30000 });
    await waitFor(async () => (await bodyText(d))?.includes("Pack bags"), { what: "the database block's row", timeout: 30000 });
    await quitLikeAUser(app);
  } finally {
    await app.quit();
  }
});
