// Build step: adds module preloads to the page for the modules the first
// screen loads on demand (the platform layer and the start route), with the
// modules they import. The entry imports them only once its own modules have
// run, so without the preload each costs one more fetch in a row before the
// first render; with it they are fetched and parsed beside the entry's
// modules. A preload only fetches: what runs, and when, does not change.
//
// It also preloads the interface font's Latin face. The style sheet asks for
// it only at the first style pass, and while it is still on its way the
// engine looks up every fallback of the font stack in the system's fonts and
// restyles the page again when it comes: about 20-30 ms on the main thread
// that held back the first render. Fetched beside the entry, it is there
// for the first style pass.
import type { HtmlTagDescriptor, Plugin } from "vite";

interface ChunkLike {
  type: "chunk";
  fileName: string;
  facadeModuleId: string | null;
  imports: readonly string[];
}
type BundleLike = Record<string, ChunkLike | { type: "asset"; fileName?: string }>;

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

/** The file of the font face `stem` (its name before the content hash), e.g. "inter-latin-wght-normal". */
export function fontFile(bundle: BundleLike, stem: string): string {
  const pattern = new RegExp(`^assets/${stem.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}-[\\w-]+\\.woff2$`);
  const found = Object.values(bundle).filter((a) => a.type === "asset" && a.fileName && pattern.test(a.fileName));
  if (found.length !== 1) throw new Error(`first-screen preload: ${found.length} font files for ${stem}`);
  return (found[0] as { fileName: string }).fileName;
}

export function firstScreenPreload(entries: readonly string[], fonts: readonly string[] = []): Plugin {
  return {
    name: "norvane-first-screen-preload",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(html, ctx) {
        if (!ctx.bundle) return html;
        const bundle = ctx.bundle as unknown as BundleLike;
        const tags: HtmlTagDescriptor[] = preloadFiles(bundle, entries, html).map((file) => ({
          tag: "link",
          attrs: { rel: "modulepreload", crossorigin: true, href: `/${file}` },
          injectTo: "head",
        }));
        for (const stem of fonts) {
          tags.push({
            tag: "link",
            attrs: { rel: "preload", as: "font", type: "font/woff2", crossorigin: true, href: `/${fontFile(bundle, stem)}` },
            injectTo: "head",
          });
        }
        return { html, tags };
      },
    },
  };
}
