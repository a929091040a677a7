// Build step: the icon set's single icons in a few dozen modules instead of
// one module (and, behind each dynamic import, one more file) per icon.
//
// An icon value is drawn with just its own icon, not the whole set. Loaded
// one module per icon, the set came to about 4,400 script files, and the page's
// content security policy names the hash of every script file: its header
// grew to about 260 KB, which the engine parses before the page's document
// exists (about 18 ms of every start). Here the icons are split into
// GROUP_COUNT groups of neighbouring names, each one module:
//
//   "virtual:icon-groups"     the names of each group and a loader per group
//   "virtual:icon-group/N"    group N: { name: icon component } for its icons
//
// An alias (an old name of an icon) sits in the group of the icon's module, so
// each icon's module belongs to one group only and is bundled once with it.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import type { Plugin } from "vite";

export const GROUP_COUNT = 64;

const INDEX_ID = "virtual:icon-groups";
const GROUP_ID = "virtual:icon-group/";

export interface IconEntry {
  /** The name icon values store, an alias included. */
  name: string;
  /** The stem of the icon's module file in the icon package ("alarm-clock-check"). */
  file: string;
}

/** The icon package's names and module files, from its table of dynamic imports. */
export function readIconTable(source: string): IconEntry[] {
  const out: IconEntry[] = [];
  for (const m of source.matchAll(/"([a-z0-9-]+)": \(\) => import\('\.\/icons\/([a-z0-9-]+)\.mjs'\)/g)) out.push({ name: m[1], file: m[2] });
  return out;
}

/**
 * The entries in `count` groups: the module files in name order, cut into runs
 * of (nearly) equal length, each name in the group of its file.
 */
export function groupIcons(entries: readonly IconEntry[], count: number): IconEntry[][] {
  const files = [...new Set(entries.map((e) => e.file))].sort();
  const groupOf = new Map(files.map((file, i) => [file, Math.floor((i * count) / files.length)]));
  const groups: IconEntry[][] = Array.from({ length: Math.min(count, files.length) }, () => []);
  for (const e of entries) groups[groupOf.get(e.file)!].push(e);
  return groups;
}

function indexModule(groups: readonly IconEntry[][]): string {
  const names = groups.map((g) => JSON.stringify(g.map((e) => e.name).join(" ")));
  const loaders = groups.map((_, i) => `() => import(${JSON.stringify(GROUP_ID + i)})`);
  return `export const names = [${names.join(",\n")}];\nexport const loaders = [${loaders.join(",\n")}];\n`;
}

function groupModule(group: readonly IconEntry[], packageDir: string): string {
  const files = [...new Set(group.map((e) => e.file))];
  const binding = new Map(files.map((file, i) => [file, `i${i}`]));
  const imports = files.map((file) => `import ${binding.get(file)} from ${JSON.stringify(join(packageDir, "dist/esm/icons", `${file}.mjs`))};`);
  const fields = group.map((e) => `${JSON.stringify(e.name)}: ${binding.get(e.file)}`);
  return `${imports.join("\n")}\nexport default { ${fields.join(", ")} };\n`;
}

export function iconGroups(): Plugin {
  let groups: IconEntry[][] | null = null;
  const packageDir = dirname(createRequire(import.meta.url).resolve("lucide-react/package.json"));
  const load = () => {
    if (groups) return groups;
    const entries = readIconTable(readFileSync(join(packageDir, "dist/esm/dynamicIconImports.mjs"), "utf8"));
    if (entries.length < 1000) throw new Error(`icon groups: the icon package's table lists only ${entries.length} icons`);
    groups = groupIcons(entries, GROUP_COUNT);
    return groups;
  };
  return {
    name: "norvane-icon-groups",
    resolveId(id) {
      if (id === INDEX_ID || id.startsWith(GROUP_ID)) return `\0${id}`;
      return null;
    },
    load(id) {
      if (!id.startsWith("\0")) return null;
      const bare = id.slice(1);
      if (bare === INDEX_ID) return indexModule(load());
      if (!bare.startsWith(GROUP_ID)) return null;
      const group = load()[Number(bare.slice(GROUP_ID.length))];
      if (!group) throw new Error(`icon groups: no group ${bare}`);
      return groupModule(group, packageDir);
    },
  };
}
