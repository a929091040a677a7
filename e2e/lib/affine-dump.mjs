// Builds a small AFFiNE workspace dump from Yjs documents: a manifest, the
// root document with its pages list, record documents, page documents of
// blocks and files.
import * as Y from "../../web/node_modules/yjs/dist/yjs.mjs";

export class AffinePage {
  constructor(title) {
    this.doc = new Y.Doc();
    this.blocks = this.doc.getMap("blocks");
    this.n = 0;
    this.pageId = this.add("affine:page", { title }, null);
    this.noteId = this.add("affine:note", {});
  }

  /** Adds a block under a parent (the page's note by default; null for none). */
  add(flavour, props = {}, parent = this.noteId) {
    const id = `b${++this.n}`;
    const block = new Y.Map();
    this.blocks.set(id, block);
    block.set("sys:flavour", flavour);
    block.set("sys:children", new Y.Array());
    for (const [k, v] of Object.entries(props)) block.set(`prop:${k}`, k === "text" || k === "title" ? textOf(v) : v);
    const under = parent === null ? undefined : (parent ?? this.pageId);
    if (under !== undefined) this.blocks.get(under).get("sys:children").push([id]);
    return id;
  }
}

function textOf(v) {
  const t = new Y.Text();
  if (typeof v === "string") t.insert(0, v);
  else t.applyDelta(v);
  return t;
}

export class AffineDump {
  constructor(workspaceId = "affine-ws") {
    this.ws = workspaceId;
    this.files = {};
    this.docs = [];
    this.blobs = [];
    this.root = new Y.Doc();
    this.pages = new Y.Array();
    this.root.getMap("meta").set("pages", this.pages);
  }

  addDoc(guid, doc) {
    const file = `docs/${this.docs.length + 1}.bin`;
    this.files[file] = Buffer.from(Y.encodeStateAsUpdate(doc));
    this.docs.push({ guid, file });
  }

  page(guid, title, page) {
    const m = new Y.Map();
    m.set("id", guid);
    m.set("title", title);
    this.pages.push([m]);
    this.addDoc(guid, page.doc);
    return this;
  }

  records(guid, records) {
    const doc = new Y.Doc();
    for (const [name, rec] of Object.entries(records)) {
      const map = doc.getMap(name);
      for (const [k, v] of Object.entries(rec)) map.set(k, v);
    }
    this.addDoc(guid, doc);
    return this;
  }

  blob(key, bytes) {
    this.files[`blobs/${key}`] = bytes;
    this.blobs.push({ key, file: `blobs/${key}`, size: bytes.length });
    return this;
  }

  /** The dump's files by path. */
  build() {
    this.addDoc(this.ws, this.root);
    const manifest = { format: "norvane-affine-dump", version: 1, workspaceId: this.ws, docs: this.docs, blobs: this.blobs };
    return { "manifest.json": JSON.stringify(manifest), ...this.files };
  }
}
