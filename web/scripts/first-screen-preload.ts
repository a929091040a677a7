// Build step: adds module preloads to the page for the modules the first
// screen loads on demand (the platform layer and the start route), with the
// modules they import. The entry imports them only once its own modules have
// run, so without the preload each costs one more fetch in a row before the
// first render; with it they are fetched and parsed beside the entry's
// modules. A preload only fetches: what runs, and when, does not change.
import type { HtmlTagDescriptor, Plugin } from "vite";

interface ChunkLike {
  type: "chunk";
  fileName: string;
  facadeModuleId: string | null;
  imports: readonly string[];
}
type BundleLike = Record<string, ChunkLike | { type: "asset" }>;

/**
 * The files to preload for the chunks whose entry module ends with one of
 * `entries` (paths from the app's root), their static imports included,
 * leaving out those `html` already names.
 */
export function preloadFiles(bundle: BundleLike, entries: readonly string[], html: string): string[] {
  const chunks = Object.values(bundle).filter((c): c is ChunkLike => c.type === "chunk");
  const byFile = new Map(chunks.map((c) => [c.fileName, c]));
  const out: string[] = [];
  const seen = new Set<string>();
  const add = (file: string) => {
    if (seen.has(file)) return;
    seen.add(file);
    const chunk = byFile.get(file);
    if (!chunk) return;
    if (!html.includes(`/${file}"`)) out.push(file);
    for (const dep of chunk.imports) add(dep);
  };
  for (const entry of entries) {
    const chunk = chunks.find((c) => c.facadeModuleId?.replace(/\\/g, "/").endsWith(`/${entry}`));
    if (!chunk) throw new Error(`first-screen preload: no chunk for ${entry}`);
    add(chunk.fileName);
  }
  return out;
}

export function firstScreenPreload(entries: readonly string[]): Plugin {
  return {
    name: "norvane-first-screen-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        if (!ctx.bundle) return html;
        const tags: HtmlTagDescriptor[] = preloadFiles(ctx.bundle as unknown as BundleLike, entries, html).map((file) => ({
          tag: "link",
          attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` },
          injectTo: "head",
        }));
        return { html, tags };
      },
    },
  };
}
