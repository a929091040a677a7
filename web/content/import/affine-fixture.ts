// Builds AFFiNE workspace dumps for tests from Yjs documents: the root
// document with its pages list, record documents, page documents of blocks,
// files and the manifest.

import * as Y from "yjs";
import { zipSync } from "fflate";
import { inputFileFromBytes, type InputFile } from "@/content/transfer/input-file";

type Props = Record<string, unknown>;

/** A value as stored in a block: text props as shared text, nested records as maps. */
function shared(key: string, value: unknown): unknown {
  if (typeof value === "string" && (key === "text" || key === "title")) return new Y.Text(value);
  if (Array.isArray(value) && value.every((v) => typeof v === "object" && v !== null && "insert" in v) && (key === "text" || key === "title")) {
    const t = new Y.Text();
    t.applyDelta(value);
    return t;
  }
  return value;
}

export class PageDoc {
  readonly doc = new Y.Doc();
  private readonly blocks = this.doc.getMap("blocks");
  private n = 0;
  readonly pageId: string;

  constructor(title: string) {
    this.pageId = this.add("affine:page", { title });
  }

  /** Adds a block under a parent (the page when none); answers its id. */
  add(flavour: string, props: Props = {}, parent?: string, id = `b${++this.n}`): string {
    const block = new Y.Map<unknown>();
    this.blocks.set(id, block);
    block.set("sys:flavour", flavour);
    block.set("sys:children", new Y.Array<string>());
    for (const [k, v] of Object.entries(props)) block.set(`prop:${k}`, shared(k, v));
    if (parent !== undefined || flavour !== "affine:page") {
      const p = this.blocks.get(parent ?? this.pageId) as Y.Map<unknown>;
      (p.get("sys:children") as Y.Array<string>).push([id]);
    }
    return id;
  }

  /** A note on the page, holding what `fill` adds to it. */
  note(props: Props = {}): string {
    return this.add("affine:note", props);
  }

  /** A surface with canvas elements by id. */
  surface(elements: Record<string, Props>): string {
    const map = new Y.Map<unknown>();
    const id = this.add("affine:surface", {});
    const value = new Y.Map<unknown>();
    for (const [eid, e] of Object.entries(elements)) {
      const m = new Y.Map<unknown>();
      for (const [k, v] of Object.entries(e)) m.set(k, v);
      value.set(eid, m);
    }
    map.set("type", "$blocksuite:internal:native$");
    map.set("value", value);
    (this.blocks.get(id) as Y.Map<unknown>).set("prop:elements", map);
    return id;
  }
}

export class DumpBuilder {
  private readonly files: Record<string, Uint8Array> = {};
  private readonly docs: { guid: string; file: string; mode?: string }[] = [];
  private readonly blobs: { key: string; file: string; size: number }[] = [];
  private readonly root = new Y.Doc();
  private readonly pages = new Y.Array<Y.Map<unknown>>();
  private n = 0;
  manifest: Props = {};

  constructor(readonly workspaceId = "ws-a") {
    this.root.getMap("meta").set("pages", this.pages);
  }

  private doc(guid: string, doc: Y.Doc, mode?: string) {
    const file = `docs/${++this.n}.bin`;
    this.files[file] = Y.encodeStateAsUpdate(doc);
    this.docs.push({ guid, file, ...(mode ? { mode } : {}) });
  }

  /** A listed page; without a document when `page` is null. */
  page(guid: string, title: string, page: PageDoc | null, extra: { trash?: boolean; mode?: string; createDate?: number } = {}): this {
    const m = new Y.Map<unknown>();
    m.set("id", guid);
    m.set("title", title);
    if (extra.trash) m.set("trash", true);
    if (extra.createDate) m.set("createDate", extra.createDate);
    this.pages.push([m]);
    if (page) this.doc(guid, page.doc, extra.mode);
    return this;
  }

  /** A record document: one top-level map per record. */
  records(guid: string, records: Record<string, Props>): this {
    const doc = new Y.Doc();
    for (const [name, rec] of Object.entries(records)) {
      const map = doc.getMap(name);
      for (const [k, v] of Object.entries(rec)) map.set(k, v);
    }
    this.doc(guid, doc);
    return this;
  }

  folders(records: Record<string, Props>): this {
    return this.records(`db$${this.workspaceId}$folders`, records);
  }

  properties(records: Record<string, Props>): this {
    return this.records(`db$${this.workspaceId}$docProperties`, records);
  }

  favorites(records: Record<string, Props>): this {
    return this.records(`userdata$u1$${this.workspaceId}$favorite`, records);
  }

  /** A file; `size` is what the manifest claims. */
  blob(key: string, bytes: Uint8Array, size = bytes.byteLength): this {
    const file = `blobs/${key}`;
    this.files[file] = bytes;
    this.blobs.push({ key, file, size });
    return this;
  }

  /** The dump's files, under `folder` when given. */
  build(folder = ""): Record<string, Uint8Array> {
    this.doc(this.workspaceId, this.root);
    const manifest = { format: "norvane-affine-dump", version: 1, workspaceId: this.workspaceId, docs: this.docs, blobs: this.blobs, ...this.manifest };
    const out: Record<string, Uint8Array> = { "manifest.json": new TextEncoder().encode(JSON.stringify(manifest)), ...this.files };
    const prefix = folder ? `${folder}/` : "";
    return Object.fromEntries(Object.entries(out).map(([k, v]) => [prefix + k, v]));
  }

  /** The dump as one ZIP archive picked for import. */
  zip(name = "dump.zip", folder = ""): InputFile[] {
    return [inputFileFromBytes(name, zipSync(this.build(folder)))];
  }
}
