// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, render, screen } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { StoreContext, type AppStore } from "@/app/app-store";
import { readyStoreContext, workspaceHarness } from "@/app/shell/test-harness";
import { WorkspaceProvider, useWorkspace } from "@/app/workspace-provider";
import { DocManager } from "@/sync/doc-manager";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

function Shown() {
  return <p data-testid="open">{useWorkspace().workspaceId}</p>;
}

describe("the workspace view", () => {
  it("leaves one document manager, and none after unmounting, when the route changes while it opens", async () => {
    // Every manager that gets as far as opening documents, and those destroyed.
    const opened = new Set<DocManager>();
    const destroyed = new Set<DocManager>();
    const openIndex = DocManager.prototype.openIndex;
    vi.spyOn(DocManager.prototype, "openIndex").mockImplementation(function (this: DocManager) {
      opened.add(this);
      return openIndex.call(this);
    });
    const destroy = DocManager.prototype.destroy;
    vi.spyOn(DocManager.prototype, "destroy").mockImplementation(function (this: DocManager) {
      destroyed.add(this);
      destroy.call(this);
    });

    const h = await workspaceHarness();
    const second = await h.registry.createWorkspace("Other");
    const ctx = readyStoreContext(h.store as unknown as AppStore, h.registry);
    const queries = new QueryClient();
    const at = (id: string) => (
      <QueryClientProvider client={queries}>
        <StoreContext.Provider value={ctx}>
          <WorkspaceProvider workspaceId={id}>
            <Shown />
          </WorkspaceProvider>
        </StoreContext.Provider>
      </QueryClientProvider>
    );
    // Quick navigation: A, B, A again and then B, each before the one before has opened.
    const view = render(at(h.workspace.id));
    view.rerender(at(second.id));
    view.rerender(at(h.workspace.id));
    view.rerender(at(second.id));
    expect((await screen.findByTestId("open")).textContent).toBe(second.id);
    await act(async () => {
      await new Promise((r) => setTimeout(r, 20));
    });
    const alive = [...opened].filter((m) => !destroyed.has(m));
    expect(alive.map((m) => m.workspaceId)).toEqual([second.id]);

    view.unmount();
    expect([...opened].filter((m) => !destroyed.has(m))).toEqual([]);
  });
});
