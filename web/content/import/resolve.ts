// What links and pictures of imported pages point at: pages and files of
// the same import found by path, web addresses of the schemes kept, and a
// warning for everything else.

import type { ResolvedLink, ToBlocksOptions } from "@/content/markdown";
import { decodePathTolerant } from "@/content/transfer/links";
import { resolveRelative } from "./plan-markdown";
import type { ImportWarning } from "./types";

export interface StoredFile {
  hash: string;
  mime: string;
  size: number;
  name: string;
}

const baseOf = (p: string) => p.slice(p.lastIndexOf("/") + 1);
const dirOf = (p: string) => (p.includes("/") ? p.slice(0, p.lastIndexOf("/")) : "");
const DATA_PICTURE = /^data:image\/(png|jpeg|gif|webp|avif)[;,]/i;
const KEPT_LINK_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

function schemeOf(ref: string): string | null {
  const m = /^([a-z][a-z0-9+.-]*):/i.exec(ref);
  return m ? `${m[1].toLowerCase()}:` : null;
}

/** Among candidates, the one nearest to the folder: the longest shared folder, then fewest segments, then shortest, then first by name. */
function closest(candidates: readonly string[], dir: string): string | undefined {
  const shared = (p: string) => {
    const a = dirOf(p).split("/");
    const b = dir.split("/");
    let n = 0;
    while (n < a.length && n < b.length && a[n] === b[n] && a[n] !== "") n++;
    return n;
  };
  return [...candidates].sort(
    (x, y) => shared(y) - shared(x) || x.split("/").length - y.split("/").length || x.length - y.length || (x < y ? -1 : x > y ? 1 : 0),
  )[0];
}

export class PathIndex<T> {
  private readonly byPath = new Map<string, T>();
  private readonly byName = new Map<string, string[]>();

  set(path: string, value: T): void {
    this.byPath.set(path, value);
    const name = baseOf(path).toLowerCase();
    const list = this.byName.get(name);
    if (list) list.push(path);
    else this.byName.set(name, [path]);
  }

  /** By path relative to the folder, then from the root, then by file name (nearest); as written first, then decoded. */
  find(ref: string, dir: string, byName = true): T | undefined {
    const clean = ref.split("#")[0].split("?")[0];
    const forms = [clean, decodePathTolerant(clean)];
    for (const form of forms) {
      for (const path of [resolveRelative(dir, form), resolveRelative("", form)]) {
        if (path !== null && this.byPath.has(path)) return this.byPath.get(path);
      }
    }
    if (!byName) return undefined;
    for (const form of forms) {
      const list = this.byName.get(baseOf(form).toLowerCase());
      const path = list && closest(list, dir);
      if (path) return this.byPath.get(path);
    }
    return undefined;
  }
}

export interface ResolveContext {
  pages: PathIndex<string>;
  /** Databases of the import by the path of their CSV file. */
  databases?: PathIndex<string>;
  files: PathIndex<StoredFile>;
  /** The page a wikilink's name stands for, seen from a folder. */
  wiki?: (name: string, dir: string) => string | undefined;
  warn(w: ImportWarning): void;
}

interface WikiEntry {
  id: string;
  path: string;
}

/** Pages by path without extension, by file name or title, and by alias, for wikilinks. */
export class WikiIndex {
  private readonly byPath = new Map<string, string>();
  private readonly byName = new Map<string, WikiEntry[]>();
  private readonly byAlias = new Map<string, WikiEntry[]>();

  add(id: string, path: string, title: string, aliases: readonly string[] = []): void {
    const stem = path.replace(/\.(md|markdown)$/i, "");
    this.byPath.set(stem.toLowerCase(), id);
    const push = (map: Map<string, WikiEntry[]>, key: string) => {
      const k = key.trim().toLowerCase();
      if (!k) return;
      const list = map.get(k);
      if (list) list.push({ id, path });
      else map.set(k, [{ id, path }]);
    };
    push(this.byName, baseOf(stem));
    if (title.toLowerCase() !== baseOf(stem).toLowerCase()) push(this.byName, title);
    for (const a of aliases) push(this.byAlias, a);
  }

  find(name: string, dir: string): string | undefined {
    const key = name.trim().toLowerCase();
    for (const p of [resolveRelative(dir, key), key]) if (p !== null && this.byPath.has(p)) return this.byPath.get(p);
    for (const map of [this.byName, this.byAlias]) {
      const list = map.get(baseOf(key));
      if (list?.length) {
        const best = closest(list.map((e) => e.path), dir);
        return list.find((e) => e.path === best)?.id;
      }
    }
    return undefined;
  }
}

/** The converter's callbacks for one page stored at `path`. */
export function pageResolvers(ctx: ResolveContext, path: string): ToBlocksOptions {
  const dir = dirOf(path);
  return {
    onTableClamped: ({ cutRows, cutColumns }) =>
      ctx.warn({ code: "clamped-table", message: `Table in "${path}" exceeded size limits (trimmed ${cutRows} rows, ${cutColumns} columns).`, path }),
    resolveImage(src) {
      const scheme = schemeOf(src);
      if (scheme === "http:" || scheme === "https:") return { src };
      if (scheme === "data:") return DATA_PICTURE.test(src) ? { src } : null;
      if (src.startsWith("missing:")) {
        ctx.warn({ code: "unresolved-image", message: `Image "${src}" was missing from the export archive.`, path });
        return null;
      }
      if (scheme !== null) return null;
      const file = ctx.files.find(src, dir);
      if (file) return { src: `blob:${file.hash}` };
      ctx.warn({ code: "unresolved-image", message: `Unresolved image "${src}".`, path });
      return null;
    },
    resolveLink(href): ResolvedLink | null {
      const ref = href.trim();
      if (ref === "" || ref.startsWith("#")) return null;
      const scheme = schemeOf(ref);
      if (scheme !== null && KEPT_LINK_SCHEMES.has(scheme)) return { url: ref };
      if (scheme === "obsidian-wiki:") {
        const name = decodePathTolerant(ref.slice(scheme.length));
        const id = ctx.wiki?.(name, dir);
        if (id) return { kind: "page", pageId: id };
        ctx.warn({ code: "unresolved-link", message: `Unresolved wikilink "[[${name}]]".`, path });
        return null;
      }
      // The program's own page links are the converter's to read.
      if (scheme === "qv:") return null;
      if (ref.startsWith("missing:")) {
        ctx.warn({ code: "unresolved-link", message: `Attachment "${ref}" was missing from the export archive.`, path });
        return null;
      }
      if (scheme !== null) return null;
      const page = ctx.pages.find(ref, dir, false) ?? ctx.pages.find(`${ref}.md`, dir, false);
      if (page) return { kind: "page", pageId: page };
      const database = ctx.databases?.find(ref, dir, false);
      if (database) return { kind: "database", databaseId: database };
      const file = ctx.files.find(ref, dir, false);
      if (file) return { kind: "attachment", src: `blob:${file.hash}`, name: file.name, size: file.size, mime: file.mime };
      ctx.warn({ code: "unresolved-link", message: `Unresolved link "${ref}".`, path });
      return null;
    },
  };
}
