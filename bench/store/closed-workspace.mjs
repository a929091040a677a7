// A workspace for the whole-program benchmarks: created by the setup screen of
// the real program, which is then closed so that a seeding run can write pages
// into its database file through the store's own storage (a Vitest file under
// bench/, run in web/ for its path aliases).
import { spawnSync } from "node:child_process";
import { join, resolve, dirname } from "node:path";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";

const repo = resolve(dirname(fileURLToPath(import.meta.url)), "../..");
const { launch, quitLikeAUser, createWorkspaceFromSetup, waitFor } = await import(join(repo, "e2e/lib/harness.mjs"));
const { By } = await import(join(repo, "e2e/node_modules/selenium-webdriver/index.js"));

/** Creates a workspace in `home` and closes the program; resolves its id. */
export async function createClosedWorkspace(home) {
  const app = await launch(home);
  try {
    const url = await createWorkspaceFromSetup(app.driver);
    // The address names the welcome page before the page is shown, and only a
    // shown page is recorded as the last one: closed earlier (a loaded machine),
    // the next start opens the page listing instead of a page.
    await waitFor(async () => (await app.driver.findElements(By.css("[data-testid=page-screen] .ProseMirror"))).length > 0, {
      what: "the welcome page shown",
      timeout: 30000,
    });
    await new Promise((r) => setTimeout(r, 1500));
    await quitLikeAUser(app, 15000);
    return url.split("/w/")[1].split("/")[0];
  } finally {
    await app.quit();
  }
}

/**
 * Runs the Vitest seeding file `filter` of bench/`dir` against the closed
 * program's database with NV_BENCH_WS, NV_BENCH_OUT and `env`; returns the
 * JSON it wrote to NV_BENCH_OUT.
 */
export function seedClosedWorkspace(home, workspaceId, dir, filter, env = {}) {
  const out = join(home.root, `${dir}-seed.json`);
  const r = spawnSync("npx", ["vitest", "run", "--root", ".", "--dir", `../bench/${dir}`, ...(filter ? [filter] : [])], {
    cwd: join(repo, "web"),
    encoding: "utf8",
    env: {
      ...process.env,
      NV_BENCH_DB: join(home.env.XDG_DATA_HOME, "app.norvane.desktop", "norvane.sqlite3"),
      NV_BENCH_WS: workspaceId,
      NV_BENCH_OUT: out,
      ...env,
    },
  });
  if (r.status !== 0) throw new Error(`seeding bench/${dir} failed:\n${r.stdout}\n${r.stderr}`);
  return JSON.parse(readFileSync(out, "utf8"));
}
