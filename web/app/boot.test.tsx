// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, render, screen, waitFor, fireEvent } from "@testing-library/react";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider, createMemoryHistory } from "@tanstack/react-router";
import { ThemeProvider } from "@/app/kit/theme";
import { createAppRouter } from "@/app/router";
import { resetStoreGate } from "@/app/store-gate";
import { WorkspaceRegistry } from "@/app/workspace-registry";
import type { AppStore, StoreContextValue } from "@/app/app-store";
import { MemoryStore } from "@/sync/test-fakes";
import { readyStoreContext } from "@/app/shell/test-harness";

afterEach(() => {
  cleanup();
  resetStoreGate();
});

function contextFor(store: MemoryStore): StoreContextValue {
  const appStore = Object.assign(store, { flush: async () => {} }) as unknown as AppStore;
  return readyStoreContext(appStore, new WorkspaceRegistry(store, (_n, fn) => fn()));
}

function renderApp(boot: () => Promise<StoreContextValue>, path = "/") {
  const history = createMemoryHistory({ initialEntries: [path] });
  const router = createAppRouter({ boot }, history);
  render(
    <ThemeProvider>
      <QueryClientProvider client={new QueryClient()}>
        <RouterProvider router={router} />
      </QueryClientProvider>
    </ThemeProvider>,
  );
  return router;
}

describe("boot", () => {
  it("a new user goes from / to setup, creates a workspace and lands on its welcome page", async () => {
    const store = new MemoryStore();
    const router = renderApp(async () => contextFor(store));
    await screen.findByText("Welcome to Norvane", {}, { timeout: 10000 });
    expect(router.state.location.pathname).toBe("/setup");
    expect((document.querySelector("input[name=workspace-name]") as HTMLInputElement).value).toBe("My Notes");
    screen.getByText("This device only");
    await act(async () => fireEvent.click(screen.getByText("Create workspace")));
    // The first page screen waits for its lazy chunks, which the test runner transforms on first use.
    await waitFor(() => expect(router.state.location.pathname).toMatch(/^\/w\/[^/]+\/p\/[^/]+$/), { timeout: 20000 });
    await screen.findByTestId("page-title", {}, { timeout: 20000 });
  });

  it("shows the start failure with the reason when the store can't open", async () => {
    renderApp(async () => {
      throw new Error("The app's storage can't be opened: disk gone");
    });
    await screen.findByText("Norvane could not start");
    screen.getByText("The app's storage can't be opened: disk gone");
    screen.getByText("Reload");
  });

  it("shows the storage failure screen for the failed phase", async () => {
    const ctx = contextFor(new MemoryStore());
    ctx.phase.set("failed");
    ctx.phaseError.set("locked");
    renderApp(async () => ctx);
    await screen.findByText("Your notes can't be opened");
    screen.getByText("Try again");
  });

  it("an unknown address shows the not-found view", async () => {
    renderApp(async () => contextFor(new MemoryStore()), "/nowhere/at/all");
    await screen.findByText("Not found");
    screen.getByText("Back to Norvane");
  });

  it("a second workspace from /setup offers New workspace and Cancel", async () => {
    const store = new MemoryStore();
    const ctx = contextFor(store);
    await ctx.registry.createWorkspace("First");
    renderApp(async () => ctx, "/setup");
    await screen.findByText("New workspace");
    screen.getByText("Cancel");
  });
});

describe("connect view", () => {
  it("refuses plain http before any request and explains why", async () => {
    renderApp(async () => contextFor(new MemoryStore()), "/setup");
    await screen.findByText("Connect to a server", {}, { timeout: 10000 });
    fireEvent.change(screen.getByLabelText("Server address"), { target: { value: "http://notes.example.com" } });
    await act(async () => fireEvent.click(screen.getByText("Connect")));
    await screen.findByText(/The app only connects over HTTPS/);
  });
});
