// Accounts on a server that sends e-mail and offers Google: sign up, "Check
// your inbox", follow the link from the outbox, sign in; then Google through
// a system browser that follows the provider's redirect to the loopback
// listener.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { freshHome, waitFor, withProgram } from "../lib/harness.mjs";
import { followingBrowser, signUp } from "../lib/accounts.mjs";
import { typeOver } from "../lib/ui.mjs";
import { startNorvaneServer } from "../../testing/server/norvane.mjs";

const server = await startNorvaneServer({ email: true });
const homes = [];
after(async () => {
  await server.close();
  for (const h of homes) h.cleanup();
});
const LONG = { timeout: 45000 };

function home() {
  const h = freshHome();
  h.env.NORVANE_TEST_SERVER_CERT = server.certPath;
  homes.push(h);
  return h;
}

const byText = (d, text) => d.findElements(By.xpath(`//*[normalize-space(text())=${JSON.stringify(text)}]`));
const fill = async (d, scope, name, value) => {
  const input = await waitFor(async () => (await d.findElements(By.css(`${scope} input[name=${name}]`)))[0], { what: `the ${name} field`, ...LONG });
  await typeOver(input, value);
};
const submit = async (d, scope) => (await d.findElement(By.css(`${scope} button[type=submit]`))).click();

async function connect(d) {
  const address = await waitFor(async () => (await d.findElements(By.css('input[aria-label="Server address"]')))[0], { what: "the connect form", ...LONG });
  await address.sendKeys(server.origin.replace("https://", ""));
  await (await d.findElement(By.xpath("//button[normalize-space()='Connect']"))).click();
  await waitFor(async () => (await d.getCurrentUrl()).endsWith("/sign-in"), { what: "the sign-in page", ...LONG });
}

test("sign up with e-mail verification, follow the link, sign in", async () => {
  // An admin exists already, so the program asks to sign in.
  await signUp(server, "Admin", "admin@example.com", "admin password 1");
  await withProgram(home(), async (d) => {
    await connect(d);
    await (await waitFor(async () => (await byText(d, "Create an account"))[0], { what: "the sign-up link" })).click();
    await fill(d, "[data-testid=sign-up]", "name", "Nia");
    await fill(d, "[data-testid=sign-up]", "email", "nia@example.com");
    await fill(d, "[data-testid=sign-up]", "password", "nia's long password");
    await submit(d, "[data-testid=sign-up]");
    await waitFor(async () => (await d.findElements(By.css("[data-testid=sign-up-verify]"))).length > 0, { what: '"Check your inbox"', ...LONG });
    assert.equal((await byText(d, "Check your inbox")).length, 1);

    const mail = server.outbox.find((m) => m.to === "nia@example.com" && m.kind === "verify");
    assert.ok(mail, "a verification mail was sent");
    const opened = await server.call("GET", new URL(mail.url).pathname + new URL(mail.url).search);
    assert.ok(opened.status < 400, `the link works (${opened.status})`);
    assert.equal(server.userByEmail("nia@example.com").emailVerified, true);

    await (await waitFor(async () => (await byText(d, "Go to sign in"))[0], { what: "Go to sign in" })).click();
    await fill(d, "[data-testid=sign-in]", "email", "nia@example.com");
    await fill(d, "[data-testid=sign-in]", "password", "nia's long password");
    await submit(d, "[data-testid=sign-in]");
    await waitFor(async () => (await d.findElements(By.css("[data-testid=save-on-server]"))).length > 0, { what: "setup, signed in", ...LONG });
  });
});

test("Continue with Google through the system browser", async () => {
  const h = home();
  followingBrowser(h);
  await withProgram(h, async (d) => {
    await connect(d);
    await (await waitFor(async () => (await byText(d, "Continue with Google"))[0], { what: "the Google button", ...LONG })).click();
    await waitFor(async () => (await d.findElements(By.css("[data-testid=save-on-server]"))).length > 0, { what: "setup after Google", ...LONG });
    assert.equal(server.userByEmail("google.user@example.com")?.emailVerified, true);
    assert.ok(await d.executeScript("return window.__NORVANE_PLATFORM__.tokenStore.get()"));
  });
});
