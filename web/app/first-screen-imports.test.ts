// The modules parsed before the first screen: the entry's and the start
// route's static imports must not reach the block editor or its engine,
// which load with the page screen (a static import there once added about
// 750 KB of script to every launch).
import { existsSync, readFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { expect, test } from "vitest";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const STATIC_IMPORT = /^\s*(?:import|export)\s+(?!type\b)(?:[^"';]*?\s+from\s+)?["']([^"']+)["']/gm;

function resolveLocal(spec: string, from: string): string | null {
  const base = spec.startsWith("@/") ? join(root, spec.slice(2)) : spec.startsWith(".") ? resolve(dirname(from), spec) : null;
  if (base === null) return null;
  for (const candidate of [base, `${base}.ts`, `${base}.tsx`, join(base, "index.ts"), join(base, "index.tsx")]) {
    if (existsSync(candidate) && /\.tsx?$/.test(candidate)) return candidate;
  }
  return null;
}

/** Packages reached by static imports from `entries`, with the first module that imports each. */
function staticPackages(entries: string[]): Map<string, string> {
  return staticReach(entries).packages;
}

/** The local modules (paths from the web root) and the packages reached by static imports from `entries`. */
function staticReach(entries: string[]): { modules: Set<string>; packages: Map<string, string> } {
  const seen = new Set<string>();
  const packages = new Map<string, string>();
  const walk = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    for (const [, spec] of readFileSync(file, "utf8").matchAll(STATIC_IMPORT)) {
      const local = resolveLocal(spec, file);
      if (local) walk(local);
      else if (!spec.startsWith(".") && !spec.startsWith("@/") && !packages.has(spec)) packages.set(spec, file.slice(root.length + 1));
    }
  };
  for (const entry of entries) walk(join(root, entry));
  return { modules: new Set([...seen].map((f) => f.slice(root.length + 1))), packages };
}

test("the entry and the start route load no editor engine", () => {
  const packages = staticPackages(["main.tsx", "app/start-route.tsx"]);
  const editorPackages = [...packages].filter(([name]) => /^(@tiptap\/|prosemirror-|y-prosemirror|markdown-it)/.test(name));
  expect(editorPackages).toEqual([]);
});

test("the entry and the start route load no document engine before the first render", () => {
  // The store's documents open after the window shows: the pause and close
  // hooks and the start route's workspace look-up load them on demand.
  expect([...staticPackages(["main.tsx", "app/start-route.tsx"])].filter(([name]) => name === "yjs")).toEqual([]);
});

test("the entry loads no notice library before the first render", () => {
  // The notice library adds a style sheet when it loads, and the page is
  // restyled for it: the root loads the notice area beside the first screen.
  expect([...staticPackages(["main.tsx"])].filter(([name]) => name === "sonner")).toEqual([]);
});

test("a page at rest loads no graph layout engine", () => {
  // The layout library (with its utility belt, about 200 KB) serves the
  // assistant's diagram tools only; every page screen reaches the canvas
  // module for its notes.
  const packages = [...staticPackages(["app/page-route.tsx", "app/workspace-route.tsx"])];
  expect(packages.filter(([name]) => /^(dagre|lodash|graphlib)/.test(name))).toEqual([]);
});

test("a page at rest loads no database views, sign-in client or zip library", () => {
  // The database views (with their date picker) load when a page first shows
  // a database block or a row's properties; the sign-in client with the
  // account screens or the verification banner; the zip library with a
  // backup, an import or an export.
  const { modules, packages } = staticReach(["app/page-route.tsx", "app/workspace-route.tsx"]);
  expect([...packages].filter(([name]) => /^(react-day-picker|better-auth|fflate)/.test(name))).toEqual([]);
  expect([...modules].filter((m) => m.startsWith("databases/screen/"))).toEqual([]);
});

test("a page at rest loads no encryption runs", () => {
  // The encrypt dialog, with the runs that seal and open documents, loads when it first opens.
  const { modules } = staticReach(["app/page-route.tsx", "app/workspace-route.tsx"]);
  expect([...modules].filter((m) => /^e2ee\/(encrypt-pages-dialog|encrypt-pages)\.tsx?$/.test(m))).toEqual([]);
});
