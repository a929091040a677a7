// @vitest-environment happy-dom
// Run: cd /work/main/web && npx vitest bench --run --root /work/main/web --dir /work/main/bench/editor
// The editor's JavaScript cost per key, without the web engine's rendering:
// an editor with every extension on generated pages of 20 (the floor), 2,000
// and 20,000 top-level blocks, typing a character and pressing Enter in the
// middle. The summary prints the mean per key and its ratio to the floor;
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
const means: Record<string, Record<number, { total: number; n: number }>> = {};
const profiles: Record<string, Record<string, number>> = {};

function openPage(size: number): Editor {
  const doc = treeToYDoc(generatedPage(size));
  const { editor } = makeEditor("", { doc });
  // The caret at the end of the middle paragraph, as the real-program benchmark puts it.
  const group = editor.state.doc.firstChild!;
  let at = -1;
  group.forEach((container, offset, index) => {
    if (at < 0 && index >= group.childCount / 2 && container.firstChild!.type.name === "paragraph") {
      at = 1 + offset + 2 + container.firstChild!.content.size;
    }
  });
  editor.commands.setTextSelection(at);
  return editor;
}

/** Wraps the view's plugin state fields, decoration props and plugin views to add their time to `into`. */
function instrument(view: EditorView, into: Record<string, number>): void {
  const add = (name: string, t: number) => (into[name] = (into[name] ?? 0) + t);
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

function measure(label: string, size: number, editor: () => Editor, key: (e: Editor) => void) {
  return () => {
    const e = editor();
    const t = performance.now();
    key(e);
    const rec = ((means[label] ??= {})[size] ??= { total: 0, n: 0 });
    rec.total += performance.now() - t;
    rec.n++;
  };
}

const typeChar = (e: Editor) => {
  const { view } = e;
  view.dispatch(view.state.tr.insertText("a").scrollIntoView());
};
const enter = (e: Editor) => {
  pressKey(e, "Enter");
  // A character after every Enter keeps the new block from being an empty one.
  typeChar(e);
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
    let editor: Editor | null = null;
    const get = () => {
      if (!editor) {
        editor = openPage(size);
        if (profiling) instrument(editor.view, (profiles[size] ??= {}));
        if (cpuProfile && size === Math.max(...SIZES)) startProfiler();
      }
      return editor;
    };
    const opts = { iterations: size >= 20000 ? 40 : 150, warmupIterations: 5, time: 0 };
    bench("type a character", measure("type a character", size, get, typeChar), opts);
    bench("Enter and a character", measure("Enter and a character", size, get, enter), opts);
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
    const parts = SIZES.filter((s) => bySize[s]).map((s) => `${s}: ${mean(s).toFixed(2)} ms (${(mean(s) / mean(floor)).toFixed(1)}x)`);
    console.log(`  ${label}: ${parts.join(", ")}`);
  }
  if (profiling) {
    const cpuProfile = process.env.NV_KEYS_CPUPROF;
let session: Session | null = null;
const post = (method: string, params?: object) =>
  new Promise<unknown>((resolve, reject) => session!.post(method, params ?? {}, (err, res) => (err ? reject(err) : resolve(res))));

for (const size of SIZES) {
      const p = profiles[size];
      if (!p) continue;
      const keys = Object.values(means).reduce((n, bySize) => n + (bySize[size]?.n ?? 0), 0);
      const rows = Object.entries(p).sort((a, b) => b[1] - a[1]).filter(([, t]) => t / keys >= 0.01);
      console.log(`  ${size} blocks, per key: ${rows.map(([n, t]) => `${n} ${(t / keys).toFixed(2)}`).join(", ")}`);
    }
  }
});
