// Obsidian vaults: wikilinks and embeds become Markdown links and pictures,
// "==" highlights and callout fold markers are read, and front-matter tags
// not already in the text are added as hashtags. Notes are linked through
// "obsidian-wiki:" names that the import resolves once every page exists.

import { readFrontMatter } from "@/content/transfer/front-matter";
import { relativeLink } from "@/content/transfer/links";
import type { InputFile } from "@/content/transfer/input-file";

export const WIKI_SCHEME = "obsidian-wiki:";
const IGNORED = new Set([".obsidian", ".trash", ".git", "__MACOSX"]);
const PICTURE = /\.(png|jpe?g|gif|webp|avif|svg|bmp)$/i;
const NOTE = /\.(md|markdown)$/i;

/** Whether a vault file is content (not below the app's own folders). */
export function isVaultContent(path: string): boolean {
  return !path.split("/").slice(0, -1).some((s) => IGNORED.has(s));
}

const dirOf = (p: string) => (p.includes("/") ? p.slice(0, p.lastIndexOf("/")) : "");
const baseOf = (p: string) => p.slice(p.lastIndexOf("/") + 1);
const stemOf = (p: string) => baseOf(p).replace(/\.[^.]+$/, "");

/**
 * The vault file a link target names: relative to the note's folder, from
 * the root, by file name, then by stem; among several, the one in the note's
 * folder, then the fewest segments, the shortest path, the first by name.
 */
export function findVaultFile(target: string, noteDir: string, paths: readonly string[]): string | null {
  const lower = target.toLowerCase();
  const exact = [noteDir ? `${noteDir}/${target}` : target, target];
  for (const p of exact) if (paths.includes(p)) return p;
  const byName = paths.filter((p) => baseOf(p).toLowerCase() === baseOf(lower));
  const byStem = byName.length ? byName : paths.filter((p) => stemOf(p).toLowerCase() === baseOf(lower) || p.toLowerCase() === `${lower}.md`);
  if (byStem.length === 0) return null;
  return [...byStem].sort(
    (a, b) =>
      Number(dirOf(b) === noteDir) - Number(dirOf(a) === noteDir) ||
      a.split("/").length - b.split("/").length ||
      a.length - b.length ||
      (a < b ? -1 : a > b ? 1 : 0),
  )[0];
}

const isSize = (alias: string) => /^\d+(x\d+)?$/.test(alias.trim());
const escapeText = (t: string) => t.replace(/([[\]\\])/g, "\\$1");

/** Rewrites wikilinks, embeds and highlights in one stretch of text outside code. */
function rewriteProse(text: string, notePath: string, paths: readonly string[]): string {
  const noteDir = dirOf(notePath);
  const out = text.replace(/(!?)\[\[([^\]\n]+?)\]\]/g, (_all, bang: string, inner: string) => {
    const bar = inner.indexOf("|");
    const rawTarget = (bar >= 0 ? inner.slice(0, bar) : inner).trim();
    const alias = bar >= 0 ? inner.slice(bar + 1).trim() : "";
    if (rawTarget.startsWith("#")) return escapeText(alias || rawTarget.slice(1).replace(/^\^/, ""));
    const target = rawTarget.split("#")[0].trim();
    const label = alias && !(bang && isSize(alias)) ? alias : "";
    if (bang) {
      const file = findVaultFile(target, noteDir, paths);
      if (file && PICTURE.test(file)) return `![${escapeText(label)}](${relativeLink(notePath, file)})`;
      if (file && !NOTE.test(file)) return `[${escapeText(label || baseOf(file))}](${relativeLink(notePath, file)})`;
    }
    const name = target.replace(NOTE, "");
    return `[${escapeText(label || name)}](${WIKI_SCHEME}${encodeURIComponent(name)})`;
  });
  return out.replace(/==(?=\S)([^=\n]+?)(?<=\S)==/g, "<mark>$1</mark>");
}

/** The body with code spans and fenced code left alone. */
export function convertObsidianBody(body: string, notePath: string, paths: readonly string[]): string {
  const lines = body.split("\n");
  const out: string[] = [];
  let fence: string | null = null;
  for (const line of lines) {
    const marker = /^\s*(`{3,}|~{3,})/.exec(line)?.[1];
    if (fence !== null) {
      out.push(line);
      if (marker && marker[0] === fence[0] && marker.length >= fence.length) fence = null;
      continue;
    }
    if (marker) {
      fence = marker;
      out.push(line);
      continue;
    }
    // Callout fold markers after the alert's closing bracket.
    const unfolded = line.replace(/^(\s*>\s*\[![^\]]+\])[+-]/, "$1");
    out.push(unfolded.split(/(`+[^`]*`+)/).map((part, i) => (i % 2 === 1 ? part : rewriteProse(part, notePath, paths))).join(""));
  }
  return out.join("\n");
}

function frontMatterTags(value: unknown): string[] {
  const items = Array.isArray(value) ? value : typeof value === "string" ? value.split(/[,\s]+/) : [];
  const seen = new Map<string, string>();
  for (const item of items) {
    if (typeof item !== "string") continue;
    const tag = item.trim().replace(/^#+/, "");
    if (tag && !seen.has(tag.toLowerCase())) seen.set(tag.toLowerCase(), tag);
  }
  return [...seen.values()];
}

/** One note read as Markdown: its front matter as it was and the converted body with its tags. */
export function convertObsidianNote(text: string, notePath: string, paths: readonly string[]): string {
  const fm = readFrontMatter(text);
  const head = text.slice(0, text.length - fm.body.length);
  let body = convertObsidianBody(fm.body, notePath, paths);
  const tags = frontMatterTags(fm.data.tags ?? fm.data.tag);
  const missing = tags.filter((t) => !new RegExp(`(^|\\s)#${t.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}(?![\\w/-])`, "i").test(body));
  if (missing.length) body = `${body.replace(/\s*$/, "")}\n\n${missing.map((t) => `#${t}`).join(" ")}\n`;
  return head + body;
}

/** The vault's files with notes converted as they are read. */
export function vaultFiles(files: readonly InputFile[]): InputFile[] {
  const content = files.filter((f) => isVaultContent(f.path));
  const paths = content.map((f) => f.path);
  return content.map((f) =>
    NOTE.test(f.path)
      ? {
          path: f.path,
          size: f.size,
          read: async () => new TextEncoder().encode(convertObsidianNote(new TextDecoder().decode(await f.read()), f.path, paths)),
        }
      : f,
  );
}
