// Renders the application at an address over an in-memory store, with a
// workspace whose index document the test fills first.
import { afterEach, beforeEach } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider, createMemoryHistory } from "@tanstack/react-router";
import * as Y from "yjs";
import { indexDocName } from "@/content/names";
import { createObservable } from "@/app/kit/observable";
import { ThemeProvider } from "@/app/kit/theme";
import { createAppRouter } from "@/app/router";
import { WorkspaceRegistry, type WorkspaceRecord } from "@/app/workspace-registry";
import type { AppStore, StoreContextValue } from "@/app/app-store";
import { MemoryStore } from "@/sync/test-fakes";
import { installFakeMedia, type FakeMedia } from "@/app/kit/test-media";
import { resetStoreGate } from "@/app/store-gate";

export interface Harness {
  store: MemoryStore;
  registry: WorkspaceRegistry;
  workspace: WorkspaceRecord;
}

/** A store holding one workspace whose index document `fill` writes. */
export async function workspaceHarness(fill: (index: Y.Doc) => void = () => {}, record: Partial<WorkspaceRecord> = {}): Promise<Harness> {
  const store = new MemoryStore();
  const registry = new WorkspaceRegistry(store, (_n, fn) => fn());
  const created = await registry.createWorkspace("Notes");
  if (Object.keys(record).length) await registry.addWorkspace({ ...created, ...record });
  const workspace = (await registry.listWorkspaces()).find((w) => w.id === created.id)!;
  const index = new Y.Doc();
  fill(index);
  store.docs.set(indexDocName(workspace.id), [Y.encodeStateAsUpdate(index)]);
  return { store, registry, workspace };
}

/** The store context of a started, owning tab over an in-memory store. */
export function readyStoreContext(store: AppStore, registry: WorkspaceRegistry): StoreContextValue {
  return {
    store,
    mode: "memory",
    role: createObservable<"owner" | "client">("owner"),
    paused: createObservable(false),
    phase: createObservable<"starting" | "ready" | "failed">("ready"),
    phaseError: createObservable<string | null>(null),
    registry,
  };
}

export function renderAt(h: Harness, path: string) {
  const blobs = new Map<string, Blob>();
  let next = 0;
  const appStore = Object.assign(h.store, {
    flush: async () => {},
    blobs,
    async putBlob(file: Blob) {
      const hash = (next++).toString(16).padStart(64, "0");
      blobs.set(hash, file);
      return { hash, mime: file.type, size: file.size };
    },
    async getBlob(hash: string) {
      return blobs.get(hash) ?? null;
    },
    async hasBlob(hash: string) {
      return blobs.has(hash);
    },
  }) as unknown as AppStore;
  const ctx = readyStoreContext(appStore, h.registry);
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createAppRouter({ boot: async () => ctx }, history);
  const view = render(
    <ThemeProvider>
      <QueryClientProvider client={new QueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </ThemeProvider>,
  );
  return { router, ...view };
}

/**
 * The set-up every rendered-app test file needs: clean local storage, fake
 * media queries, and cleanup after each test. Returns the current fake media.
 */
export function useAppTestEnvironment(): () => FakeMedia {
  let media: FakeMedia | null = null;
  beforeEach(() => {
    localStorage.clear();
    media = installFakeMedia();
  });
  afterEach(() => {
    cleanup();
    resetStoreGate();
    media?.restore();
  });
  return () => media!;
}
