// Assistant benchmark in the real program (WebKitGTK under Xvfb, driven by
// WebKitWebDriver) against the fake AI provider on loopback, side by side in
// one run:
// - first token: from the request leaving the page to the first answer token
//   drawn in the chat pane, beside a plain fetch reader in the same page that
//   reads the same stream and draws its first piece (the floor);
// - typing: keydown to next frame (p50, p95) typing into a page while a
//   2,000-token answer draws in the pane, beside the same typing with the pane idle.
//   node bench/ai/run.mjs   (after `make build`)
import { join, resolve, dirname } from "node:path";
import { fileURLToPath } from "node:url";
import { probeSource } from "../editor/probe.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const repo = resolve(here, "../..");
const { freshHome, launch, waitFor, createWorkspaceFromSetup } = await import(join(repo, "e2e/lib/harness.mjs"));
const { By, Key } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));
const { startFakeProvider } = await import(join(repo, "testing/ai-provider/server.mjs"));

const ROUNDS = 8;
const KEYS = 120;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const pct = (xs, p) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length === 0 ? NaN : s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
};
const ms = (x) => (Number.isFinite(x) ? `${x.toFixed(1)} ms` : "-");

// In the page: the time each request to the provider leaves, and the first
// token drawn into the last answer of the pane.
const hookSource = `
  if (!window.__aiBench) {
    const real = window.fetch.bind(window);
    const b = (window.__aiBench = { sent: 0 });
    window.fetch = (input, init) => {
      const url = typeof input === "string" ? input : input.url;
      if (url.startsWith(b.base)) b.sent = performance.now();
      return real(input, init);
    };
    b.waitFirstToken = (before) =>
      new Promise((resolve) => {
        const check = () => {
          const answers = document.querySelectorAll("[data-testid=chat-answer] [data-testid=answer]");
          if (answers.length > before && answers[answers.length - 1].textContent) {
            obs.disconnect();
            requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - b.sent), 0));
          }
        };
        const obs = new MutationObserver(check);
        obs.observe(document.body, { subtree: true, childList: true, characterData: true });
      });
    b.floor = async (url, model) => {
      const out = document.createElement("div");
      document.body.append(out);
      const t0 = performance.now();
      const res = await real(url, {
        method: "POST",
        headers: { "content-type": "application/json", authorization: "Bearer not-needed" },
        body: JSON.stringify({ model, stream: true, messages: [{ role: "user", content: "hi" }] }),
      });
      const reader = res.body.getReader();
      const dec = new TextDecoder();
      let buf = "";
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        buf += dec.decode(value, { stream: true });
        const m = /"content":"([^"]+)"/.exec(buf);
        if (m) {
          out.textContent = m[1];
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          const took = performance.now() - t0;
          await reader.cancel();
          out.remove();
          return took;
        }
      }
      out.remove();
      return NaN;
    };
  }
`;

const provider = await startFakeProvider();
const home = freshHome();
const first = { app: [], floor: [] };
let idle = null;
let busy = null;
try {
  const app = await launch(home);
  try {
    const d = app.driver;
    await createWorkspaceFromSetup(d);
    await d.executeScript(
      `localStorage.setItem("norvane:ai-config", JSON.stringify({ enabled: true, protocol: "openai-compatible", baseUrl: arguments[0], model: "bench-model" }))`,
      provider.baseUrl,
    );
    await d.navigate().refresh();
    await waitFor(async () => (await d.findElements(By.css(".ProseMirror[contenteditable=true]"))).length > 0, { what: "the page", timeout: 30000 });
    await d.executeScript(hookSource + `window.__aiBench.base = arguments[0];`, provider.origin);
    await d.executeScript(probeSource);
    await (await waitFor(async () => (await d.findElements(By.css('[aria-label="Open Ask AI"]')))[0], { what: "Ask AI" })).click();
    const field = () => waitFor(async () => (await d.findElements(By.css('[aria-label="Message AI"]')))[0], { what: "the message field" });
    const idleComposer = () => waitFor(async () => (await d.findElements(By.css('[aria-label="Send message"]'))).length > 0, { what: "the answer to end", timeout: 60000 });

    for (let i = 0; i < ROUNDS; i++) {
      provider.script({ text: ["First ", "token ", "and more."] });
      const before = await d.executeScript(`return document.querySelectorAll("[data-testid=chat-answer] [data-testid=answer]").length`);
      const waiting = d.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__aiBench.waitFirstToken(arguments[0]).then(done)`, before);
      await (await field()).sendKeys(`Question ${i}`, Key.ENTER);
      first.app.push(await waiting);
      await idleComposer();
      provider.script({ text: ["First ", "token ", "and more."] });
      first.floor.push(
        await d.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__aiBench.floor(arguments[0], "bench-model").then(done)`, `${provider.baseUrl}/chat/completions`),
      );
    }

    const typeKeys = async () => {
      await d.executeScript(`document.querySelector(".ProseMirror").editor.commands.focus("end")`);
      await sleep(300);
      await d.executeScript("return window.__nvBench.startKeys()");
      for (let k = 0; k < KEYS; k++) await d.actions({ async: true }).sendKeys("abcdefghij"[k % 10]).perform();
      await sleep(400);
      return d.executeScript("return window.__nvBench.stopKeys()");
    };
    idle = await typeKeys();
    provider.script({ text: Array.from({ length: 2000 }, (_, i) => (i % 12 === 11 ? "word\n\n" : `w${i} `)), chunkDelayMs: 12 });
    await (await field()).sendKeys("Write a long answer", Key.ENTER);
    await waitFor(async () => (await d.executeScript(`return ([...document.querySelectorAll("[data-testid=chat-answer]")].at(-1)?.textContent ?? "").length`)) > 50, {
      what: "the long answer to start",
    });
    busy = await typeKeys();
    const stillStreaming = (await d.findElements(By.css('[aria-label="Stop generating"]'))).length > 0;
    if (!stillStreaming) console.warn("note: the long answer ended before the typing did");
  } finally {
    await app.quit();
  }
} finally {
  home.cleanup();
  await provider.close();
}

const med = (xs) => pct(xs, 50);
console.log("Assistant in the real program (WebKitGTK under Xvfb) against the fake provider on loopback");
console.log(`\nFirst token drawn, from the request leaving the page (${ROUNDS} rounds each):`);
console.log(`  chat pane (provider package, event reading, message state, React): p50 ${ms(med(first.app))}, p95 ${ms(pct(first.app, 95))}`);
console.log(`  plain fetch reader drawing the first piece (floor):               p50 ${ms(med(first.floor))}, p95 ${ms(pct(first.floor, 95))}`);
const tokenRatio = med(first.app) / med(first.floor);
console.log(`  ratio p50 ${tokenRatio.toFixed(2)}x`);
console.log(`\nTyping into the page, keydown to next frame (${KEYS} keys each):`);
console.log(`  pane idle:                            p50 ${ms(med(idle.latencies))}, p95 ${ms(pct(idle.latencies, 95))}`);
console.log(`  while a 2,000-token answer draws:      p50 ${ms(med(busy.latencies))}, p95 ${ms(pct(busy.latencies, 95))}`);
const typingRatio = pct(busy.latencies, 95) / pct(idle.latencies, 95);
console.log(`  ratio p95 ${typingRatio.toFixed(2)}x`);
console.log("\nGoals:");
const goal = (ok, text) => console.log(`  [${ok ? "met" : "MISSED"}] ${text}`);
goal(tokenRatio <= 2, `first token within 2x of the floor: ${tokenRatio.toFixed(2)}x`);
goal(typingRatio <= 1.2, `typing p95 within 1.2x of idle while an answer draws: ${typingRatio.toFixed(2)}x`);
process.exit(0);
