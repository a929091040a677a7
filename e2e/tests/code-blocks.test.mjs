// Code blocks as a user writes them: a Python block that is coloured and
// changes language from its picker, and a Mermaid flowchart that draws;
// both there after a restart.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { freshHome, waitFor, createWorkspaceFromSetup, withProgram } from "../lib/harness.mjs";
import { editorAtEnd } from "../lib/editor.mjs";

const home = freshHome();
after(() => home.cleanup());

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

test("a coloured Python block and a Mermaid flowchart that draws survive a restart", async () => {
  let pageUrl;
  await withProgram(home, { closeLikeAUser: true }, async (d) => {
    pageUrl = await createWorkspaceFromSetup(d);
    const editor = await editorAtEnd(d);

    await editor.sendKeys(Key.ENTER, "```python", Key.ENTER, "def greet(name):", Key.ENTER, '    return "hi " + name');
    await waitFor(() => d.executeScript(`return !!document.querySelector(".qv-code[data-language=python] .hljs-keyword")`), { what: "coloured Python" });
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    await editor.sendKeys("```mermaid", Key.ENTER, "flowchart LR", Key.ENTER, "  A[Start] --> B[Done]");
    // Drawn once typing stopped (earlier drawings of the half-typed code may show first).
    await waitFor(
      () => d.executeScript(`const svg = document.querySelector(".qv-code[data-mermaid] .qv-mermaid-host[data-state=ready] svg"); return !!svg && /Start/.test(svg.textContent) && /Done/.test(svg.textContent)`),
      { what: "the drawn flowchart with its labels" },
    );
    // A syntax error shows as text in place of the drawing.
    await editor.sendKeys(Key.ENTER, "  B --> ");
    await waitFor(() => d.executeScript(`return document.querySelector(".qv-code[data-mermaid] .qv-mermaid-host")?.dataset.state === "error"`), { what: "the diagram error" });
    await editor.sendKeys(Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, Key.BACK_SPACE, "--> C[Again]");
    await waitFor(() => d.executeScript(`return /Again/.test(document.querySelector(".qv-code[data-mermaid] .qv-mermaid-host svg")?.textContent ?? "")`), { what: "the redrawn flowchart" });

    // The language picker of the Python block.
    const button = await d.findElement(By.css(".qv-code[data-language=python] button[aria-label='Language: Python']"));
    await button.click();
    const search = await waitFor(async () => (await d.findElements(By.css("input[aria-label='Search languages']")))[0], { what: "the language search" });
    await search.sendKeys("rust", Key.ENTER);
    await waitFor(() => d.executeScript(`return !!document.querySelector(".qv-code[data-language=rust] button[aria-label='Language: Rust']")`), { what: "the block in Rust" });
    await sleep(800);
  });

  await withProgram(home, async (d) => {
    await waitFor(async () => (await d.getCurrentUrl()) === pageUrl, { what: "the same page after the restart" });
    await waitFor(() => d.executeScript(`const b = document.querySelector(".qv-code[data-mermaid]"); b?.scrollIntoView(); return !!b`), { what: "the diagram block" });
    await waitFor(() => d.executeScript(`return /Again/.test(document.querySelector(".qv-code[data-mermaid] .qv-mermaid-host svg")?.textContent ?? "")`), { what: "the flowchart" });
    assert.match(await d.executeScript(`return document.querySelector(".qv-code[data-language=rust] pre").textContent`), /def greet/);
  });
});
