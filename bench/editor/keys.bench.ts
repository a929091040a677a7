// @vitest-environment happy-dom
// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/editor
// The editor's JavaScript cost per key, without the web engine's rendering:
// an editor with every extension on generated pages of 20 (the floor), 2,000
// and 20,000 top-level blocks, typing a character and pressing Enter in the
// middle. Each kind types into its own page, and what each key typed is taken
// back untimed, so every key lands on a page of the stated size; warm-up calls
// are left out. The summary prints the mean per key and its ratio to the floor;
// NV_KEYS_PROFILE=1 also splits it by plugin (state fields, decorations,
// plugin views, the view's own update); NV_KEYS_CPUPROF=FILE writes a CPU
// profile of the keys on the largest page (for an inspector's profiler tab).
import type { Editor } from "@tiptap/core";
import type { EditorView } from "@tiptap/pm/view";
import { writeFileSync } from "node:fs";
import { Session } from "node:inspector";
import { afterAll, bench, describe } from "vitest";
import { treeToYDoc } from "@/content/blocks/ydoc";
import { makeEditor, pressKey } from "@/editor/testing/harness";
import { loadWhole } from "@/editor/partialLoad";
import { generatedPage } from "./page-gen";

// Keys are dispatched as transactions, so the editor need not watch its DOM;
// happy-dom's observer costs O(DOM) on every pause, which a browser's does not.
class IdleObserver {
  observe(): void {}
  disconnect(): void {}
  takeRecords(): MutationRecord[] {
    return [];
  }
}
(globalThis as { MutationObserver: unknown }).MutationObserver = IdleObserver;
(window as unknown as { MutationObserver: unknown }).MutationObserver = IdleObserver;

const SIZES = (process.env.NV_KEYS_SIZES ?? "20,2000,20000").split(",").map(Number);
const profiling = process.env.NV_KEYS_PROFILE === "1";
// NV_KEYS_MOUNT=1: long pages keep a drawing window, as the page screen's editor does.
const mounting = process.env.NV_KEYS_MOUNT === "1";
const means: Record<string, Record<number, { total: number; n: number }>> = {};
const profiles: Record<string, Record<string, number>> = {};

/** A generated page with the caret at the end of its middle paragraph, as the real-program benchmark puts it. */
type Page = { editor: Editor; caret: number; initial: Editor["state"]["doc"] };

function openPage(size: number): Page {
  const doc = treeToYDoc(generatedPage(size));
  const { editor } = makeEditor("", { doc, progressiveMount: mounting ? { idle: false } : false });
  // A page loaded in parts is typed in once whole, as in the real program.
  if (mounting) loadWhole(editor.view);
  if (editor.state.doc.firstChild!.childCount !== size) throw new Error(`the page holds ${editor.state.doc.firstChild!.childCount} blocks, not ${size}`);
  const group = editor.state.doc.firstChild!;
  let at = -1;
  group.forEach((container, offset, index) => {
    if (at < 0 && index >= group.childCount / 2 && container.firstChild!.type.name === "paragraph") {
      at = 1 + offset + 2 + container.firstChild!.content.size;
    }
  });
  editor.commands.setTextSelection(at);
  return { editor, caret: at, initial: editor.state.doc };
}

/** Takes back what a measured key typed (not timed), so every key lands on the page as opened. */
function restore(page: Page, takeBack: (e: Editor) => void): void {
  takeBack(page.editor);
  if (!page.editor.state.doc.eq(page.initial)) throw new Error("the page did not come back to its opened state");
  page.editor.commands.setTextSelection(page.caret);
}

/** Wraps the view's plugin state fields, decoration props and plugin views to add their time to `into`. */
function instrument(view: EditorView, into: Record<string, number>): void {
  const add = (name: string, t: number) => {
    if (timing) into[name] = (into[name] ?? 0) + t;
  };
  const timed = <F extends (...args: never[]) => unknown>(name: string, fn: F): F =>
    function (this: unknown, ...args: never[]) {
      const s = performance.now();
      try {
        return fn.apply(this, args);
      } finally {
        add(name, performance.now() - s);
      }
    } as F;
  const state = view.state as unknown as { config: { fields: { name: string; apply: (...a: never[]) => unknown }[] } };
  for (const field of state.config.fields) field.apply = timed(`apply ${field.name}`, field.apply);
  for (const plugin of view.state.plugins) {
    const props = plugin.props as { decorations?: (...a: never[]) => unknown };
    if (props.decorations) props.decorations = timed(`decorations ${(plugin as unknown as { key: string }).key}`, props.decorations);
    const spec = plugin.spec as { appendTransaction?: (...a: never[]) => unknown };
    if (spec.appendTransaction) spec.appendTransaction = timed(`append ${(plugin as unknown as { key: string }).key}`, spec.appendTransaction);
  }
  const internals = view as unknown as { pluginViews: { update?: (...a: never[]) => unknown }[]; directPlugins: typeof view.state.plugins };
  const withViews = [...internals.directPlugins, ...view.state.plugins].filter((p) => p.spec.view);
  internals.pluginViews.forEach((pv, i) => {
    if (pv.update) pv.update = timed(`view ${(withViews[i] as unknown as { key: string })?.key ?? i}`, pv.update.bind(pv));
  });
  view.updateState = timed("view.updateState (all of it)", view.updateState.bind(view));
}

// Only the measured keys count: not warm-up calls, not the untimed restores.
let timing = false;

function measure(label: string, size: number, page: () => Page, kind: Kind) {
  let warm = true;
  const fn = () => {
    const p = page();
    timing = true;
    const t = performance.now();
    kind.key(p.editor);
    const took = performance.now() - t;
    timing = false;
    restore(p, kind.takeBack);
    if (warm) return;
    const rec = ((means[label] ??= {})[size] ??= { total: 0, n: 0 });
    rec.total += took;
    rec.n++;
  };
  const setup = (_task: unknown, mode: "warmup" | "run") => {
    warm = mode === "warmup";
  };
  return { fn, setup };
}

const typeChar = (e: Editor) => {
  const { view } = e;
  view.dispatch(view.state.tr.insertText("a").scrollIntoView());
};
const deleteChar = (e: Editor) => {
  const { view } = e;
  const at = view.state.selection.from;
  view.dispatch(view.state.tr.delete(at - 1, at));
};
type Kind = { key: (e: Editor) => void; takeBack: (e: Editor) => void };
const kinds: Record<string, Kind> = {
  "type a character": { key: typeChar, takeBack: deleteChar },
  // A character after every Enter keeps the new block from being an empty one.
  "Enter and a character": {
    key: (e) => {
      pressKey(e, "Enter");
      typeChar(e);
    },
    takeBack: (e) => {
      deleteChar(e);
      // At the start of the new, empty block: joins it back.
      pressKey(e, "Backspace");
    },
  },
};

const cpuProfile = process.env.NV_KEYS_CPUPROF;
let session: Session | null = null;
const post = (method: string, params?: object) =>
  new Promise<unknown>((resolve, reject) => session!.post(method, params ?? {}, (err, res) => (err ? reject(err) : resolve(res))));

function startProfiler(): void {
  session = new Session();
  session.connect();
  void post("Profiler.enable").then(() => post("Profiler.start"));
}

for (const size of SIZES) {
  describe(`${size} top-level blocks`, () => {
    for (const [label, kind] of Object.entries(kinds)) {
      // Each kind types into a page of its own, opened at the stated size.
      let page: Page | null = null;
      const get = () => {
        if (!page) {
          page = openPage(size);
          if (profiling) instrument(page.editor.view, (profiles[size] ??= {}));
          if (cpuProfile && size === Math.max(...SIZES) && !session) startProfiler();
        }
        return page;
      };
      const { fn, setup } = measure(label, size, get, kind);
      bench(label, fn, { iterations: size >= 20000 ? 40 : 150, warmupIterations: 5, warmupTime: 0, time: 0, setup });
    }
  });
}

afterAll(async () => {
  if (session) {
    const { profile } = (await post("Profiler.stop")) as { profile: unknown };
    writeFileSync(cpuProfile!, JSON.stringify(profile));
    session.disconnect();
  }
  const floor = SIZES[0];
  console.log("\nEditor JavaScript per key (happy-dom, no rendering):");
  for (const [label, bySize] of Object.entries(means)) {
    const mean = (s: number) => bySize[s].total / bySize[s].n;
    const parts = SIZES.filter((s) => bySize[s]).map((s) => `${s}: ${mean(s).toFixed(2)} ms (${(mean(s) / mean(floor)).toFixed(1)}x, ${bySize[s].n} keys)`);
    console.log(`  ${label}: ${parts.join(", ")}`);
  }
  if (profiling) {
    for (const size of SIZES) {
      const p = profiles[size];
      if (!p) continue;
      const keys = Object.values(means).reduce((n, bySize) => n + (bySize[size]?.n ?? 0), 0);
      const rows = Object.entries(p).sort((a, b) => b[1] - a[1]).filter(([, t]) => t / keys >= 0.01);
      console.log(`  ${size} blocks, per key: ${rows.map(([n, t]) => `${n} ${(t / keys).toFixed(2)}`).join(", ")}`);
    }
  }
});
