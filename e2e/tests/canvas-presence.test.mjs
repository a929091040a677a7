// Two people on one canvas: the owner of a server workspace and a member
// open the welcome canvas in two programs. The owner's pointer shows on the
// member's canvas as an arrow with the owner's name where it is over the
// board, a shape the owner selects is outlined there, the pointer goes when
// it leaves the canvas, and the outline goes when the owner closes the canvas.
// Then a picture the server refuses: the owner's canvas shows its upload
// badge with the reason and "Retry"; the member's canvas says it waits for
// the file and offers "Try again", and shows it once the owner's retry sent it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { waitFor } from "../lib/harness.mjs";
import { connectAndSignIn, createOnServer, serverAndHomes, signUp, syncStatus } from "../lib/accounts.mjs";
import { openCanvasFromTree, pointerClick, raiseWindow, screenOf, screenOfElement, windowOrigin, xdotool } from "../lib/canvas.mjs";
import { dockSidebar, expandFolder, openFromSidebar } from "../lib/pages.mjs";
import { png } from "../lib/files.mjs";

const { server, homes, apps, start } = await serverAndHomes(2);
const PASSWORD = "correct horse battery";
const LONG = { timeout: 60000 };

/** The other people the canvas shows: per user the pointer's label and world place, and the outlined boxes. */
const remote = (d) =>
  d.executeScript(`return [...document.querySelectorAll("[data-remote-canvas-user]")].map((u) => {
    const p = u.querySelector("[data-remote-pointer]");
    return {
      user: u.dataset.remoteCanvasUser,
      name: p ? p.textContent : null,
      pointer: p ? { x: parseFloat(p.style.left), y: parseFloat(p.style.top) } : null,
      outlines: u.querySelectorAll("[data-selection-outline]").length,
    };
  })`);

/** The id of the welcome canvas's shape with this label. */
const shapeLabelled = (d, label) =>
  d.executeScript(
    `return [...document.querySelectorAll('[data-canvas-layer=world] [data-element-type=shape]')].find((e) => e.textContent.trim() === arguments[0])?.dataset.elementId ?? null`,
    label,
  );

test("a second person's pointer and selection show on the canvas with their name", async () => {
  await signUp(server, "Kim", "kim@example.com", PASSWORD);
  const leeId = await signUp(server, "Lee", "lee@example.com", PASSWORD);
  const kimId = server.userByEmail("kim@example.com").id;

  const owner = await start(0);
  const a = owner.driver;
  const address = server.origin.replace("https://", "");
  await connectAndSignIn(a, address, "kim@example.com", PASSWORD);
  const pageUrl = await createOnServer(a);
  const workspaceId = /\/w\/([^/]+)\//.exec(pageUrl)[1];
  await waitFor(async () => (await syncStatus(a))?.[0] === "synced", { what: "the owner synced", ...LONG });
  const welcomeTitle = await a.executeScript(`return document.querySelector('textarea[aria-label="Page title"]')?.value`);

  server.controls.setRole(workspaceId, leeId, "member");
  const member = await start(1);
  const b = member.driver;
  await connectAndSignIn(b, address, "lee@example.com", PASSWORD);
  await waitFor(async () => (await b.getCurrentUrl()).includes(`/w/${workspaceId}`), { what: "the workspace in Lee's program", ...LONG });
  await waitFor(async () => (await syncStatus(b))?.[0] === "synced", { what: "Lee's program synced", ...LONG });

  await openCanvasFromTree(a, "Welcome canvas");
  // The setup opened the Inbox in the owner's tree only.
  await dockSidebar(b);
  await expandFolder(b, "Inbox");
  await openCanvasFromTree(b, "Welcome canvas");
  const sort = await waitFor(() => shapeLabelled(a, "Sort"), { what: "the shape Sort", ...LONG });
  // Kim is on the canvas, with no pointer over it and nothing selected yet.
  assert.deepEqual((await remote(b)).filter((u) => u.pointer || u.outlines), []);

  // Kim's pointer over the board: an arrow named "Kim" at its world place on Lee's canvas.
  await raiseWindow(owner, homes[0]);
  // The first fit follows the page note for a moment: wait until the camera rests.
  let camera = null;
  await waitFor(async () => {
    await new Promise((r) => setTimeout(r, 400));
    const now = await a.executeScript(`return document.querySelector("[data-canvas-layer=world]").style.transform`);
    const still = now === camera;
    camera = now;
    return still;
  }, { what: "the owner's camera at rest", ...LONG });
  const world = { x: 400, y: 260 };
  const at = await screenOf(owner, world);
  xdotool(owner.env, "mousemove", String(at.x - 20), String(at.y - 20));
  xdotool(owner.env, "mousemove", String(at.x), String(at.y));
  let last = null;
  const seen = await waitFor(async () => {
    const users = await remote(b);
    last = users;
    const u = users.length === 1 ? users[0] : null;
    return u?.pointer && Math.abs(u.pointer.x - world.x) <= 2 && Math.abs(u.pointer.y - world.y) <= 2 ? u : null;
  }, { what: "Kim's pointer on Lee's canvas", ...LONG }).catch((e) => {
    throw new Error(`${e.message}; last seen ${JSON.stringify(last)}`);
  });
  assert.equal(seen.user, kimId);
  assert.equal(seen.name, "Kim");

  // Kim selects a shape: Lee sees it outlined.
  await pointerClick(owner.env, await screenOfElement(owner, sort));
  await waitFor(async () => (await a.executeScript(`return document.activeElement?.closest("[data-canvas-host]") ? document.querySelector("[data-canvas-status]").textContent : ""`)).startsWith("Selected"), {
    what: "the shape selected in Kim's program",
  });
  const outlined = await waitFor(async () => {
    const [u] = await remote(b);
    return u?.outlines === 1 ? u : null;
  }, { what: "Kim's selection outlined on Lee's canvas", ...LONG });
  assert.equal(outlined.name, "Kim");
  // The outline is the shape's box (grown by 2 screen pixels) in Kim's colour.
  const box = await b.executeScript(
    `const o = document.querySelector("[data-remote-canvas-user] [data-selection-outline]").getBoundingClientRect();
     const s = document.querySelector('[data-element-id="' + arguments[0] + '"]').getBoundingClientRect();
     return { dx: o.left - s.left, dy: o.top - s.top, dw: o.width - s.width, dh: o.height - s.height };`,
    sort,
  );
  for (const [k, v] of Object.entries(box)) assert.ok(Math.abs(v) <= 6, `outline ${k} ${v}`);

  // The pointer leaves the canvas (over the sidebar): the arrow goes, the outline stays.
  const sidebar = await a.executeScript(`const r = document.querySelector("nav[aria-label=Sidebar]").getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }`);
  const origin = windowOrigin(owner.env, [owner.window]);
  xdotool(owner.env, "mousemove", String(Math.round(origin.x + sidebar.x)), String(Math.round(origin.y + sidebar.y)));
  await waitFor(async () => {
    const [u] = await remote(b);
    return u && !u.pointer && u.outlines === 1;
  }, { what: "the pointer gone, the outline kept", ...LONG });

  // Kim leaves the canvas for the welcome page: nothing of Kim is left on Lee's canvas.
  await openFromSidebar(a, welcomeTitle);
  await waitFor(async () => (await remote(b)).length === 0, { what: "Kim's presence cleared on Lee's canvas", ...LONG });
});

/** The upload badge's text on the canvas, or null. */
const badgeText = (d) => d.executeScript(`return document.querySelector("[data-canvas-upload-badge] [data-slot=file-status-badge]")?.textContent ?? null`);

test("a refused picture shows its badge and Retry on the canvas; the other program waits for it with Try again", async () => {
  const [a, b] = apps.map((x) => x.driver);
  const workspaceId = [...server.workspaces.keys()][0];
  await openCanvasFromTree(a, "Welcome canvas");
  const before = await a.executeScript(`return [...document.querySelectorAll("[data-element-type=image]")].length`);
  assert.equal(before, 0);

  // The server answers the upload with 413: the picture stays on Kim's device, and the badge says why.
  server.blobs.fail(413, "FILE_TOO_LARGE");
  const file = join(homes[0].root, "plan.png");
  writeFileSync(file, png(400, 300));
  await (await a.findElement(By.css("input[data-canvas-file-picker]"))).sendKeys(file);
  const id = await waitFor(() => a.executeScript(`return document.querySelector("[data-element-type=image]")?.dataset.elementId ?? null`), { what: "the picture on Kim's canvas", ...LONG });
  await waitFor(() => a.executeScript(`return !!document.querySelector('[data-element-id="' + arguments[0] + '"] img')`, id), { what: "the picture drawn", ...LONG });
  await waitFor(async () => (await badgeText(a))?.includes("Too large for this server (limit 20 MB)"), { what: "the refusal on the picture's badge", ...LONG });

  // Lee's canvas has the element but not the file: it waits, with Try again.
  const tile = (d) => d.executeScript(`const t = document.querySelector('[data-element-id="' + arguments[0] + '"] [data-image-missing]'); return t ? t.textContent : null`, id);
  await waitFor(async () => (await tile(b))?.startsWith("Waiting for this file from another device"), { what: "the waiting picture on Lee's canvas", ...LONG });
  assert.match(await tile(b), /Try again$/);
  assert.equal(await badgeText(b), null, "Lee's canvas shows no upload of Kim's file");

  // Kim retries once the server takes it; the badge says "Uploaded" and goes.
  server.blobs.clearFails();
  await (await a.findElement(By.xpath("//*[@data-canvas-upload-badge]//button[normalize-space()='Retry']"))).click();
  await waitFor(() => server.blobs.count(workspaceId) === 1, { what: "the picture on the server after Retry", ...LONG });
  await waitFor(async () => (await badgeText(a)) === null, { what: "the badge gone after the upload", ...LONG });

  // Lee's Try again asks at once (unless its own later attempt already found the file).
  await b.executeScript(`[...document.querySelectorAll('[data-element-id="' + arguments[0] + '"] button')].find((x) => x.textContent.trim() === "Try again")?.click()`, id);
  await waitFor(() => b.executeScript(`return !!document.querySelector('[data-element-id="' + arguments[0] + '"] img')`, id), { what: "the picture on Lee's canvas", ...LONG });
});
