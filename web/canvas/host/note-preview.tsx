// A note's blocks as a light preview, for notes without a live editor.
import { useEffect, useState } from "react";
import type * as Y from "yjs";
import { blockContentText, blockOf, forEachContainer, fragmentToStoredTree } from "@/content/blocks";
import { useCanvas } from "./runtime";

export interface PreviewEntry {
  kind: "image" | "heading" | "text";
  level?: 1 | 2 | 3;
  text: string;
}

const MAX_ENTRIES = 14;
const MAX_CHARS = 240;

/** Up to 14 entries walking the note's blocks (read as stored: a preview never copies or repairs the document). */
export function notePreviewEntries(fragment: Y.XmlFragment): PreviewEntry[] {
  const out: PreviewEntry[] = [];
  forEachContainer(fragmentToStoredTree(fragment), (container) => {
    if (out.length >= MAX_ENTRIES) return;
    const block = blockOf(container);
    if (!block) return;
    if (block.type === "image") return void out.push({ kind: "image", text: "" });
    const text = blockContentText(block).replace(/\s+/g, " ").trim().slice(0, MAX_CHARS);
    if (block.type === "heading") {
      const level = Math.min(3, Math.max(1, Number(block.attrs?.level) || 1)) as 1 | 2 | 3;
      out.push({ kind: "heading", level, text });
    } else out.push({ kind: "text", text });
  });
  return out;
}

const cache = new WeakMap<Y.XmlFragment, PreviewEntry[]>();

/** The cached entries of a fragment, computed on first use. */
function previewOf(fragment: Y.XmlFragment): PreviewEntry[] {
  let entries = cache.get(fragment);
  if (!entries) cache.set(fragment, (entries = notePreviewEntries(fragment)));
  return entries;
}

export function NotePreview({ field }: { field: string }) {
  const rt = useCanvas();
  const fragment = rt.doc.getXmlFragment(field);
  const [entries, setEntries] = useState(() => previewOf(fragment));
  useEffect(() => {
    // A change drops the cached entries; they are read again.
    const drop = () => {
      cache.delete(fragment);
      setEntries(previewOf(fragment));
    };
    setEntries(previewOf(fragment));
    fragment.observeDeep(drop);
    return () => fragment.unobserveDeep(drop);
  }, [fragment]);
  const sizes = { 1: "text-2xl font-bold", 2: "text-xl font-semibold", 3: "text-lg font-semibold" } as const;
  return (
    <div className="px-3" data-note-preview="">
      {entries.map((e, i) =>
        e.kind === "image" ? (
          <div key={i} className="my-1 h-16 rounded bg-muted" />
        ) : (
          <p key={i} className={`${e.kind === "heading" ? sizes[e.level!] : ""} my-1 line-clamp-3 min-h-[1.5em]`}>
            {e.text}
          </p>
        ),
      )}
    </div>
  );
}
