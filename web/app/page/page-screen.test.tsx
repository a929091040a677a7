// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import * as Y from "yjs";
import { createNode, getNode, trashNode } from "@/content/index-doc";
import { indexDocName } from "@/content/names";
import { resetStoreGate } from "@/app/store-gate";
import { renderAt, workspaceHarness, type Harness, useAppTestEnvironment } from "@/app/shell/test-harness";

const testMedia = useAppTestEnvironment();
afterEach(() => {
  vi.unstubAllGlobals();
});

const ids = {
  page: "pagepagepagepagepage1",
  db: "dbdbdbdbdbdbdbdbdbdb1",
  folder: "folderfolderfolderfo1",
  gone: "gonegonegonegonegone1",
};

function fill(doc: Y.Doc) {
  createNode(doc, { id: ids.page, title: "Plans", createdAt: 0 });
  createNode(doc, { id: ids.db, kind: "database", title: "Tasks" });
  createNode(doc, { id: ids.folder, kind: "folder", title: "Work" });
  createNode(doc, { id: ids.gone, title: "Old" });
  trashNode(doc, ids.gone);
}

/** The index document as the store holds it. */
async function storedIndex(h: Harness): Promise<Y.Doc> {
  const doc = new Y.Doc();
  const bytes = await h.store.loadDoc(indexDocName(h.workspace.id));
  if (bytes) Y.applyUpdate(doc, bytes);
  return doc;
}

async function open(path: string, h?: Harness) {
  const harness = h ?? (await workspaceHarness(fill));
  const view = renderAt(harness, `/w/${harness.workspace.id}${path}`);
  return { ...view, h: harness };
}

describe("page route resolution", () => {
  it("replaces a database's or a folder's id with its own screen", async () => {
    const { router, h } = await open(`/p/${ids.db}`);
    // The database screen loads its own modules first, which takes a while in a cold test run.
    await waitFor(() => expect(router.state.location.pathname).toBe(`/w/${h.workspace.id}/d/${ids.db}`), { timeout: 15000 });
    expect(router.history.length).toBe(1);

    cleanup();
    resetStoreGate();
    const second = await open(`/p/${ids.folder}`, h);
    await waitFor(() => expect(second.router.state.location.pathname).toBe(`/w/${h.workspace.id}`), { timeout: 5000 });
    expect(second.router.state.location.search).toEqual({ folder: ids.folder });
  });

  it("shows the not-found view for an unknown id", async () => {
    await open("/p/nothinghereatallxxxxx");
    await screen.findByText("Not found", {}, { timeout: 5000 });
    screen.getByText("Back to all pages");
  });

  it("shows a journal day that was never written without creating its node", async () => {
    const { h } = await open("/p/jrnl-2025-03-09-00000");
    const title = await screen.findByTestId("page-title", {}, { timeout: 5000 });
    expect(title.textContent).toContain("2025");
    screen.getByRole("button", { name: "Previous day" });
    expect(screen.getByTestId("top-bar").textContent).toContain("Journal");
    expect(getNode(await storedIndex(h), "jrnl-2025-03-09-00000")).toBeNull();
  });

  it("follows ?mode=canvas, and the trash banner for a trashed page", async () => {
    const { h } = await open(`/p/${ids.page}?mode=canvas`);
    const screenRoot = await screen.findByTestId("page-screen", {}, { timeout: 5000 });
    expect(screenRoot.dataset.mode).toBe("canvas");
    await screen.findByTestId("canvas-view", {}, { timeout: 20000 });

    cleanup();
    resetStoreGate();
    await open(`/p/${ids.gone}`, h);
    await screen.findByText("This page is in the trash", {}, { timeout: 5000 });
    expect((screen.getByTestId("page-title") as HTMLTextAreaElement).readOnly).toBe(true);
  });
});

describe("title editing", () => {
  it("writes every change to the node's title, newlines as spaces", async () => {
    const { h } = await open(`/p/${ids.page}`);
    const title = (await screen.findByTestId("page-title", {}, { timeout: 5000 })) as HTMLTextAreaElement;
    expect(title.value).toBe("Plans");
    await act(async () => fireEvent.change(title, { target: { value: "Plans for\nspring" } }));
    expect(title.value).toBe("Plans for spring");
    expect(screen.getByTestId("top-bar").textContent).toContain("Plans for spring");
    await waitFor(async () => expect(getNode(await storedIndex(h), ids.page)?.title).toBe("Plans for spring"), { timeout: 3000 });
  });

  it("keeps a trailing space while typing", async () => {
    await open(`/p/${ids.page}`);
    const title = (await screen.findByTestId("page-title", {}, { timeout: 5000 })) as HTMLTextAreaElement;
    await act(async () => fireEvent.change(title, { target: { value: "Plans " } }));
    expect(title.value).toBe("Plans ");
  });

  it("refuses edits in a read-only workspace with the notice and leaves the title", async () => {
    const h = await workspaceHarness(fill, { server: true, accountId: "acct", role: "viewer" });
    await open(`/p/${ids.page}`, h);
    const title = (await screen.findByTestId("page-title", {}, { timeout: 5000 })) as HTMLTextAreaElement;
    await act(async () => fireEvent.change(title, { target: { value: "Changed" } }));
    expect(title.value).toBe("Plans");
    await screen.findByText("This workspace is read-only until you sign in again");
    expect(getNode(await storedIndex(h), ids.page)?.title).toBe("Plans");
  });
});

describe("covers", () => {
  const coverFill = (cover: { kind: "gallery" | "url"; value: string; positionY: number }) => (doc: Y.Doc) => {
    fill(doc);
    createNode(doc, { id: "coveredcoveredcovered", title: "Covered", cover });
  };

  it("removing a cover and pressing Undo restores it with its position", async () => {
    const h = await workspaceHarness(coverFill({ kind: "url", value: "https://img.test/a.jpg", positionY: 30 }));
    await open("/p/coveredcoveredcovered", h);
    await screen.findByTestId("cover-banner", {}, { timeout: 5000 });
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove" })));
    expect(screen.queryByTestId("cover-banner")).toBeNull();
    const undo = await screen.findByRole("button", { name: "Undo" });
    await act(async () => fireEvent.click(undo));
    await screen.findByTestId("cover-banner");
    await waitFor(async () =>
      expect(getNode(await storedIndex(h), "coveredcoveredcovered")?.cover).toEqual({ kind: "url", value: "https://img.test/a.jpg", positionY: 30 }),
    );
  });

  function paste(file: File) {
    const event = new Event("paste", { bubbles: true, cancelable: true });
    Object.defineProperty(event, "clipboardData", { value: { files: [file] } });
    window.dispatchEvent(event);
  }

  it("a pasted image becomes the cover only while the Upload tab is open", async () => {
    // The image worker answers with the picture as it came.
    vi.stubGlobal(
      "Worker",
      class {
        onmessage: ((e: { data: unknown }) => void) | null = null;
        onerror = null;
        terminate() {}
        postMessage(m: { id: number; file: Blob }) {
          queueMicrotask(() => this.onmessage?.({ data: { id: m.id, blob: m.file, scaled: false } }));
        }
      },
    );
    const h = await workspaceHarness(fill);
    await open(`/p/${ids.page}`, h);
    await act(async () => fireEvent.click(await screen.findByRole("button", { name: "Add cover" }, { timeout: 5000 })));
    await screen.findByRole("tab", { name: "Gallery" });
    const png = new File([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], "shot.png", { type: "image/png" });
    await act(async () => paste(png));
    expect(screen.queryByTestId("cover-banner")).toBeNull();

    const upload = screen.getByRole("tab", { name: "Upload" });
    await act(async () => {
      fireEvent.mouseDown(upload, { button: 0 });
      fireEvent.click(upload);
    });
    await screen.findByText("Drop an image here, or paste one");
    await act(async () => paste(png));
    await screen.findByTestId("cover-banner");
    await waitFor(async () => expect(getNode(await storedIndex(h), ids.page)?.cover?.kind).toBe("blob"));
  });
});
