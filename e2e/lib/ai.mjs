// The assistant's set-up in the running program: the device's own AI
// provider entered on Settings > AI (already open) and saved.
import { By } from "selenium-webdriver";
import { waitFor } from "./harness.mjs";

const LONG = { timeout: 30000 };
const field = (d, label) => waitFor(async () => (await d.findElements(By.css(`[aria-label="${label}"]`)))[0], { what: label, ...LONG });

/** Fills the provider's address, a key and the model, saves, and waits for the notice. */
export async function saveAiProvider(d, baseUrl, { key = "sk-e2e", model = "fake-model" } = {}) {
  await (await field(d, "AI base URL")).sendKeys(baseUrl);
  await (await field(d, "AI API key")).sendKeys(key);
  await (await field(d, "AI model")).sendKeys(model);
  const save = await waitFor(async () => (await d.findElements(By.xpath(`//button[normalize-space(.)="Save"]`)))[0], { what: "Save", ...LONG });
  await d.executeScript("arguments[0].scrollIntoView({ block: 'center' }); arguments[0].click();", save);
  await waitFor(async () => (await d.executeScript("return document.body.innerText")).includes("AI settings saved"), { what: "AI settings saved", ...LONG });
}
