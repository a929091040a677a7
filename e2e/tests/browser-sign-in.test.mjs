// Browser sign-in through the loopback listener: the page starts it, the
// "browser" (this test) first asks for an icon, then returns to the callback,
// and the page receives the provider's query.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { freshHome, launch, waitFor } from "../lib/harness.mjs";
import { testBrowser } from "../lib/accounts.mjs";

const home = freshHome();
let app;
after(async () => {
  await app?.quit();
  home.cleanup();
});

/** A system opener for https addresses that accepts everything and does nothing. */
const quietOpener = (h) => testBrowser(h, "exit 0");

test("the page receives the callback's query through the loopback listener", async () => {
  quietOpener(home);
  app = await launch(home);
  const d = app.driver;
  await waitFor(() => d.executeScript("return !!window.__NORVANE_PLATFORM__"), { what: "the platform" });
  await d.executeScript(`
    window.__signIn = { returnTo: null, outcome: null };
    const flow = window.__NORVANE_PLATFORM__.signInInBrowser((returnTo) => {
      window.__signIn.returnTo = returnTo;
      return "https://auth.example.invalid/start?redirect=" + encodeURIComponent(returnTo);
    });
    flow.result.then((r) => (window.__signIn.outcome = { ok: r }), (e) => (window.__signIn.outcome = { error: String(e) }));`);
  const returnTo = await waitFor(() => d.executeScript("return window.__signIn.returnTo"), { what: "the return address" });
  assert.match(returnTo, /^http:\/\/127\.0\.0\.1:\d+\/callback$/);

  const icon = await fetch(returnTo.replace("/callback", "/favicon.ico"));
  assert.equal(icon.status, 404);
  assert.equal(await icon.text(), "Not found");

  const back = await fetch(`${returnTo}?code=4%2F0Ab&state=s-1`);
  assert.equal(back.status, 200);
  assert.equal(back.headers.get("cache-control"), "no-store");
  assert.match(await back.text(), /You're signed in\. You can close this tab and go back to Norvane\./);

  const outcome = await waitFor(() => d.executeScript("return window.__signIn.outcome"), { what: "the sign-in result" });
  assert.deepEqual(outcome, { ok: { code: "4/0Ab", state: "s-1" } });
  // The listener is gone once it has answered.
  await assert.rejects(fetch(`${returnTo}?code=again`));
});
