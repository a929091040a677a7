// @vitest-environment happy-dom
import { describe, expect, it, vi } from "vitest";
import * as Y from "yjs";
import { blockContainer, docFromBlocks, writeTreeToFragment } from "@/content/blocks";
import { editorsDestroyedAfterEach } from "../testing/harness";
import { createEditorRuntime } from "../runtime";
import type { FileStateInfo, HostCallbacks, LinkPreviewData } from "../hostCallbacks";
import { INVALID_ADDRESS, displayHost, normalizeWebAddress } from "./webAddress";
import { attachmentState, formatFileSize } from "./fileInfo";
import { resizedWidth } from "./ImageBlock";
import { fetchLinkPreview } from "./linkPreview";

describe("web addresses", () => {
  it.each([
    ["example.com", "https://example.com/"],
    ["  https://www.example.com/a?b=1  ", "https://www.example.com/a?b=1"],
    ["http://example.com", "http://example.com/"],
    ["localhost:3000/x", "https://localhost:3000/x"],
    ["http://localhost", "http://localhost/"],
    ["ftp://example.com", null],
    ["javascript:alert(1)", null],
    ["intranet", null],
    ["exa mple.com", null],
    ["", null],
  ])("%j gives %j", (input, out) => {
    expect(normalizeWebAddress(input)).toBe(out);
  });
  it("image links take https only", () => {
    expect(normalizeWebAddress("http://example.com/a.png", { httpsOnly: true })).toBeNull();
    expect(normalizeWebAddress("example.com/a.png", { httpsOnly: true })).toBe("https://example.com/a.png");
    expect(INVALID_ADDRESS).toBe("Enter a valid web address (https://…).");
  });
  it("shows the host without www", () => {
    expect(displayHost("https://www.example.com/x")).toBe("example.com");
  });
});

describe("attachment cards", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [99.94 * 1024, "99.9 KB"],
    [150 * 1024, "150 KB"],
    [5.25 * 1024 * 1024, "5.3 MB"],
    [2 * 1024 ** 3, "2.0 GB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });

  const state = (over: Partial<FileStateInfo>): FileStateInfo => ({ local: false, upload: "none", onServer: "unknown", canRemoveLocal: false, ...over });
  it.each([
    [state({ local: true }), true, "File missing"],
    [null, false, null],
    [state({ local: true, upload: { state: "uploading" } }), false, "Uploading…"],
    [state({ upload: { state: "offline" } }), false, "Waiting for connection"],
    [state({ upload: { state: "retrying", retryAt: 2000 } }), false, "Upload failed · at 2000"],
    [state({ upload: { state: "retrying", retryAt: 500 } }), false, "Upload failed · retrying…"],
    [state({ upload: { state: "paused" } }), false, "Uploads are paused"],
    [state({ upload: { state: "failed", message: "Quota reached" } }), false, "Quota reached"],
    [state({ upload: { state: "failed" } }), false, "Upload failed"],
    [state({ local: true }), false, "On this device"],
    [state({ onServer: "no" }), false, "File missing"],
    [state({}), false, "Not downloaded"],
  ])("%j (missing %s) reads %j", (info, missing, text) => {
    expect(attachmentState(info, missing, 1000, (at) => `at ${at}`).text).toBe(text);
  });
});

describe("image resizing", () => {
  it.each([
    [100, -100, 800, "right", 75],
    [50, 100, 800, "right", 75],
    [50, 100, 800, "left", 25],
    [30, -400, 800, "right", 20],
    [90, 400, 800, "right", 100],
  ] as const)("from %d by %d px in %d px (%s) gives %d", (start, dx, col, side, out) => {
    expect(resizedWidth(start, dx, col, side)).toBe(out);
  });
});

describe("link previews", () => {
  const makeEditor = editorsDestroyedAfterEach();
  it("keeps only the latest fetch and drops a result for a changed address", async () => {
    const calls: { url: string; signal: AbortSignal; resolve(d: LinkPreviewData): void }[] = [];
    const host: HostCallbacks = {
      linkPreview: { fetch: (url, signal) => new Promise((resolve) => calls.push({ url, signal, resolve })) },
    };
    const doc = new Y.Doc();
    const block = blockContainer({ type: "bookmark", attrs: { url: "https://a.example/" } });
    const id = block.attrs!.id as string;
    writeTreeToFragment(doc.getXmlFragment("content"), docFromBlocks([block]));
    const runtime = createEditorRuntime(() => host);
    vi.stubGlobal("IntersectionObserver", undefined);
    const { editor } = makeEditor("", { doc, runtime });
    const bookmark = () => editor.state.doc.firstChild!.firstChild!.firstChild!;

    fetchLinkPreview(runtime, editor.view, id, "https://a.example/");
    fetchLinkPreview(runtime, editor.view, id, "https://a.example/");
    expect(calls[0].signal.aborted).toBe(true);
    calls[0].resolve({ title: "Old" });
    calls[1].resolve({ title: "A", description: "About A" });
    await new Promise((r) => setTimeout(r, 0));
    expect(bookmark().attrs).toMatchObject({ title: "A", description: "About A", image: null });

    fetchLinkPreview(runtime, editor.view, id, "https://a.example/");
    editor.view.dispatch(editor.state.tr.setNodeMarkup(2, undefined, { ...bookmark().attrs, url: "https://b.example/", title: null }));
    calls[2].resolve({ title: "Stale" });
    await new Promise((r) => setTimeout(r, 0));
    expect(bookmark().attrs.title).toBeNull();
  });
});
