// Two programs, each with its own folders, signed in to one account on one
// server: the first makes a workspace on the server, the second finds it,
// both edit one page, each sees the other's text and caret; the sidebar
// says "Synced".
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { launch, waitFor } from "../lib/harness.mjs";
import { typeInBody } from "../lib/pages.mjs";
import { bodyText, connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";

const { server, homes, apps } = await serverAndHomes(2);

const EMAIL = "sam@example.com";
const PASSWORD = "correct horse battery";
const LONG = { timeout: 45000 };

test("two programs on one account edit one page and converge", async () => {
  await signUp(server, "Sam", EMAIL, PASSWORD);
  const a = await launch(homes[0]);
  apps.push(a);
  await connectAndSignIn(a.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  const pageUrl = await createOnServer(a.driver);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a.driver))?.[0] === "synced", { what: "the first program synced", ...LONG });

  const b = await launch(homes[1]);
  apps.push(b);
  await connectAndSignIn(b.driver, server.origin.replace("https://", ""), EMAIL, PASSWORD);
  // The second program finds the workspace on the server and opens it.
  await waitFor(async () => (await b.driver.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in the second program", ...LONG });
  await waitFor(async () => (await syncStatus(b.driver))?.[0] === "synced", { what: "the second program synced", ...LONG });
  await b.driver.get(pageUrl);
  const welcome = await waitFor(async () => {
    const t = await bodyText(a.driver);
    return t.length > 10 ? t : null;
  }, { what: "the first program's page text" });
  await waitFor(async () => (await bodyText(b.driver)).includes(welcome.slice(0, 20)), { what: "the welcome text in the second program", ...LONG });

  await typeInBody(a.driver, " Written in A.");
  await waitFor(async () => (await bodyText(b.driver)).includes("Written in A."), { what: "A's edit in B", ...LONG });
  await typeInBody(b.driver, " Written in B.");
  await waitFor(async () => (await bodyText(a.driver)).includes("Written in B."), { what: "B's edit in A", ...LONG });
  await waitFor(async () => (await bodyText(a.driver)) === (await bodyText(b.driver)), { what: "the same text in both", ...LONG });
  await waitFor(async () => (await syncStatus(a.driver))?.[0] === "synced" && (await syncStatus(b.driver))?.[0] === "synced", { what: "both synced", ...LONG });
  // Each program draws the other's caret.
  const carets = (d) => d.executeScript(`return document.querySelectorAll(".ProseMirror .qv-remote-caret").length`);
  await typeInBody(a.driver, " A again.");
  await waitFor(async () => (await carets(b.driver)) > 0, { what: "A's caret in B", ...LONG });
  await typeInBody(b.driver, " B again.");
  await waitFor(async () => (await carets(a.driver)) > 0, { what: "B's caret in A", ...LONG });
  const entry = await a.driver.executeScript(`return document.querySelector("[data-testid=sync-status]").title`);
  assert.equal(entry, "Synced");
});
