// A read-only runtime for drawing a canvas's elements outside its view (frames in pages),
// shared by every user of the same document and released with the last of them.
import type * as Y from "yjs";
import type { HostCallbacks } from "@/editor";
import { CameraController, type Camera } from "./camera";
import { CanvasObserver } from "./observer";
import { CanvasStore } from "./store";
import type { CanvasRuntime } from "./runtime";

interface Shared {
  rt: CanvasRuntime;
  users: number;
}

const shared = new WeakMap<Y.Doc, Shared>();

/** Takes the document's preview runtime; the answer's release gives it back. */
export function acquirePreviewRuntime(doc: Y.Doc, pageId: string, pageTitle: string, editorProps: HostCallbacks): { rt: CanvasRuntime; release(): void } {
  let entry = shared.get(doc);
  if (!entry) {
    const camera: Camera = { x: 0, y: 0, zoom: 1 };
    const observer = new CanvasObserver(doc);
    const rt: CanvasRuntime = {
      doc,
      pageId,
      pageTitle,
      readOnly: true,
      userId: "",
      observer,
      store: new CanvasStore(),
      undo: null,
      controller: new CameraController(() => camera, () => {}, () => ({ w: 0, h: 0 })),
      camera: () => camera,
      viewportSize: () => ({ w: 0, h: 0 }),
      host: () => null,
      notify: () => {},
      editorProps,
      edit: () => {},
      stopEditing: () => {},
    };
    entry = { rt, users: 0 };
    shared.set(doc, entry);
  }
  const taken = entry;
  taken.users++;
  taken.rt.pageTitle = pageTitle;
  taken.rt.editorProps = editorProps;
  let released = false;
  return {
    rt: taken.rt,
    release() {
      if (released) return;
      released = true;
      if (--taken.users > 0) return;
      taken.rt.controller.destroy();
      taken.rt.observer.destroy();
      shared.delete(doc);
    },
  };
}
