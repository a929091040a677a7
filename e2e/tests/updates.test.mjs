// Self-updates against a local feed (the test build reads its address and key
// from the environment): the check reports what the feed offers, and an
// install replaces the AppImage only with a correctly signed package, then
// starts it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { chmodSync, existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { freshHome, launch, waitFor, invokeInPage } from "../lib/harness.mjs";
import { createUpdateFeed } from "../../testing/update-feed/server.mjs";

const cleanups = [];
after(async () => {
  for (const fn of cleanups.reverse()) await fn();
});

async function start({ appimage } = {}) {
  const home = freshHome();
  const feed = await createUpdateFeed({ version: "0.14.0", notes: "Faster start-up." });
  cleanups.push(() => home.cleanup(), () => feed.close());
  home.env.NORVANE_TEST_UPDATE_FEED = feed.feed;
  home.env.NORVANE_TEST_UPDATE_PUBKEY = feed.pubkey;
  if (appimage) home.env.APPIMAGE = appimage(home);
  const app = await launch(home);
  cleanups.push(() => app.quit());
  await waitFor(() => app.driver.executeScript("return !!window.__NORVANE_IPC__"), { what: "the command bridge" });
  return { home, feed, app };
}

test("update_check reports the feed's newer version, and null for the running one", async () => {
  const { feed, app } = await start();
  const offered = await invokeInPage(app.driver, "update_check");
  assert.deepEqual(offered, { ok: true, value: { version: "0.14.0", notes: "Faster start-up.", canInstall: false } });
  assert.ok(feed.requests.includes("GET /downloads/desktop/latest.json"));

  feed.set({ version: "0.13.0" });
  assert.deepEqual(await invokeInPage(app.driver, "update_check"), { ok: true, value: null });
  // A check that finds nothing leaves nothing to install.
  const install = await invokeInPage(app.driver, "update_install", { onProgress: "__CHANNEL__:1" });
  assert.deepEqual(install, { ok: false, status: 400, error: "There is no update to install. Check for updates first." });
});

test("update_install replaces the AppImage with the signed package and starts it", async () => {
  const { home, feed, app } = await start({
    appimage: (h) => {
      const file = join(h.root, "Norvane.AppImage");
      writeFileSync(file, "#!/bin/sh\nexit 0\n");
      chmodSync(file, 0o755);
      return file;
    },
  });
  const marker = join(home.root, "started-after-update");
  const newVersion = `#!/bin/sh\nprintf '%s' "$APPIMAGE" > '${marker}'\n`;
  feed.set({ packageBytes: Buffer.from(newVersion) });

  const offered = await invokeInPage(app.driver, "update_check");
  assert.equal(offered.value?.canInstall, true, JSON.stringify(offered));
  // The install never answers: the program restarts into the new version,
  // which may happen before the script call itself has returned.
  await app.driver.executeScript(
    `const ipc = window.__NORVANE_IPC__;
     fetch(ipc.endpoint + "update_install", { method: "POST",
       headers: { "x-nv-key": ipc.key, "content-type": "application/json" },
       body: JSON.stringify({ onProgress: "__CHANNEL__:1" }) }).catch(() => {});`,
  ).catch(() => {});
  await waitFor(() => existsSync(marker), { what: "the updated program to start", timeout: 20000 });
  assert.equal(readFileSync(home.env.APPIMAGE, "utf8"), newVersion);
  assert.equal(readFileSync(marker, "utf8"), home.env.APPIMAGE);
  assert.ok(feed.requests.includes("GET /downloads/desktop/Norvane_0.14.0_amd64.AppImage"));
});

test("a package whose signature does not match is not installed", async () => {
  const { home, feed, app } = await start({
    appimage: (h) => {
      const file = join(h.root, "Norvane.AppImage");
      writeFileSync(file, "old version");
      return file;
    },
  });
  // The manifest's signature is made for other bytes than the ones served.
  feed.set({ signature: feed.key.signFile(Buffer.from("something else"), "package", "0.14.0") });
  assert.equal((await invokeInPage(app.driver, "update_check")).value?.version, "0.14.0");
  const install = await invokeInPage(app.driver, "update_install", { onProgress: "__CHANNEL__:1" });
  assert.deepEqual(install, {
    ok: false,
    status: 400,
    error: "The update's signature does not match the downloaded file, so it was not installed.",
  });
  assert.equal(readFileSync(home.env.APPIMAGE, "utf8"), "old version");
  assert.ok(await app.driver.executeScript("return !!window.__NORVANE_IPC__"), "the program keeps running");
});
