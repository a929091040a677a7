// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { createNode } from "@/content/index-doc";
import { NARROW_QUERY } from "@/app/shell/shell-context";
import { SaveIndicator, SAVING_DELAY_MS } from "@/app/shell/save-status";
import { readWidth, SIDEBAR_WIDTH, SIDEBAR_WIDTH_KEY } from "@/app/shell/local-settings";
import { renderAt, workspaceHarness, useAppTestEnvironment } from "@/app/shell/test-harness";
import { badgeText } from "@/app/shell/mobile-nav";

const testMedia = useAppTestEnvironment();
afterEach(() => {
  vi.useRealTimers();
});

async function openShell(path = "") {
  const h = await workspaceHarness((doc) => {
    createNode(doc, { title: "First page" });
  });
  const view = renderAt(h, `/w/${h.workspace.id}${path}`);
  await screen.findByTestId("app-shell", {}, { timeout: 5000 });
  return { ...view, h };
}

describe("shell layout", () => {
  it("starts with the rail when nothing is saved, docks on toggle and remembers it", async () => {
    await openShell();
    const slot = screen.getByTestId("sidebar-slot");
    expect(slot.dataset.mode).toBe("collapsed");
    expect(slot.style.width).toBe("52px");
    expect(screen.queryByRole("separator", { name: "Resize sidebar" })).toBeNull();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Keep sidebar open" })));
    expect(slot.dataset.mode).toBe("docked");
    expect(slot.style.width).toBe("240px");
    expect(localStorage.getItem("qv:sidebar-collapsed")).toBe("0");
  });

  it("opens and closes the panel by its clip, keeping its width until it has closed, and does not move a panel that starts open", async () => {
    localStorage.setItem("qv:sidebar-collapsed", "0");
    await openShell();
    const panel = screen.getByTestId("sidebar-panel");
    expect(panel.className).not.toMatch(/sidebar-(reveal|conceal)/);
    const toggle = (name: string) => act(async () => fireEvent.click(screen.getByRole("button", { name })));
    await toggle("Collapse sidebar");
    expect(screen.getByTestId("sidebar-slot").style.width).toBe("52px");
    expect(panel.className).toContain("sidebar-conceal");
    expect(panel.style.width).toBe("240px");
    await act(async () => fireEvent.animationEnd(panel));
    expect(panel.style.width).toBe("52px");
    await toggle("Keep sidebar open");
    expect(panel.className).toContain("sidebar-reveal");
    expect(panel.style.width).toBe("240px");
  });

  it("ignores an out-of-range saved width and clamps resizing by keys", async () => {
    localStorage.setItem("qv:sidebar-collapsed", "0");
    localStorage.setItem(SIDEBAR_WIDTH_KEY, "500");
    await openShell();
    const slot = screen.getByTestId("sidebar-slot");
    expect(slot.style.width).toBe("240px");
    const handle = screen.getByRole("separator", { name: "Resize sidebar" });
    fireEvent.keyDown(handle, { key: "ArrowRight" });
    expect(slot.style.width).toBe("248px");
    expect(localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe("248");
    for (let i = 0; i < 5; i++) fireEvent.keyDown(handle, { key: "ArrowRight", shiftKey: true });
    expect(slot.style.width).toBe("360px");
    fireEvent.keyDown(handle, { key: "ArrowLeft" });
    expect(slot.style.width).toBe("352px");
  });

  it("drags the sidebar edge by the pointer's movement", async () => {
    localStorage.setItem("qv:sidebar-collapsed", "0");
    await openShell();
    const slot = screen.getByTestId("sidebar-slot");
    const handle = screen.getByRole("separator", { name: "Resize sidebar" });
    fireEvent.pointerDown(handle, { button: 0, clientX: 240, pointerId: 1 });
    fireEvent.pointerMove(handle, { clientX: 200, pointerId: 1 });
    expect(slot.style.width).toBe("200px");
    fireEvent.pointerMove(handle, { clientX: 100, pointerId: 1 });
    fireEvent.pointerUp(handle, { pointerId: 1 });
    expect(slot.style.width).toBe("200px");
    expect(localStorage.getItem(SIDEBAR_WIDTH_KEY)).toBe("200");
  });

  it("uses the narrow layout with the navigation bar at 767 px or less", async () => {
    testMedia().set(NARROW_QUERY, true);
    await openShell("/pages");
    expect(screen.getByTestId("app-shell").dataset.layout).toBe("narrow");
    expect(screen.queryByTestId("sidebar-slot")).toBeNull();
    const nav = screen.getByRole("navigation", { name: "Primary" });
    expect(nav.dataset.visible).toBe("true");
    expect(screen.getByRole("button", { name: "Pages" }).getAttribute("aria-current")).toBe("page");
    // The floating button and the Pages screen's own entry.
    expect(screen.getAllByRole("button", { name: "New page" })).toHaveLength(2);
    expect(screen.getByTestId("pages-screen").querySelector("nav[data-variant=page]")).not.toBeNull();
    act(() => testMedia().set(NARROW_QUERY, false));
    expect(screen.getByTestId("app-shell").dataset.layout).toBe("wide");
    expect(screen.queryByRole("navigation", { name: "Primary" })).toBeNull();
  });
});

describe("access banner", () => {
  it("tells a removed member the copy is read-only and reopens the access dialog on Review", async () => {
    const h = await workspaceHarness(() => {}, { server: true, accountId: "acct", role: "member" });
    await h.registry.setAccess(h.workspace.id, { removed: true });
    renderAt(h, `/w/${h.workspace.id}`);
    await screen.findByText("You no longer have access to Notes. This copy is read-only.", {}, { timeout: 5000 });
    // The access-lost dialog opens at once; "Not now" hides it until Review.
    await screen.findByText("You no longer have access to Notes.");
    fireEvent.click(screen.getByRole("button", { name: "Not now" }));
    await waitFor(() => expect(screen.queryByTestId("access-lost-dialog")).toBeNull());
    const heard = vi.fn();
    window.addEventListener("norvane:access-lost-reopen", heard);
    fireEvent.click(screen.getByRole("button", { name: "Review" }));
    window.removeEventListener("norvane:access-lost-reopen", heard);
    expect(heard).toHaveBeenCalledTimes(1);
    await screen.findByTestId("access-lost-dialog");
  });
});

describe("local widths", () => {
  it.each([
    [null, 240],
    ["", 240],
    ["abc", 240],
    ["199", 240],
    ["361", 240],
    ["200", 200],
    ["300.4", 300],
  ])("reads %j as %d", (raw, width) => {
    if (raw === null) localStorage.removeItem(SIDEBAR_WIDTH_KEY);
    else localStorage.setItem(SIDEBAR_WIDTH_KEY, raw);
    expect(readWidth(SIDEBAR_WIDTH_KEY, SIDEBAR_WIDTH)).toBe(width);
  });

  it("shows an inbox of 150 pages as 99+", () => {
    expect([badgeText(99), badgeText(100), badgeText(150)]).toEqual(["99", "99+", "99+"]);
  });
});

describe("save indicator", () => {
  it("shows Saving… only after 400 ms, restarting the wait on every change, and the error at once", () => {
    vi.useFakeTimers();
    const { rerender } = render(<SaveIndicator status="saved" />);
    expect(screen.queryByTestId("save-indicator")).toBeNull();
    rerender(<SaveIndicator status="saving" />);
    act(() => void vi.advanceTimersByTime(SAVING_DELAY_MS - 1));
    expect(screen.queryByText("Saving…")).toBeNull();
    // Finished within 400 ms: nothing was ever shown.
    rerender(<SaveIndicator status="saved" />);
    act(() => void vi.advanceTimersByTime(SAVING_DELAY_MS));
    expect(screen.queryByTestId("save-indicator")).toBeNull();

    rerender(<SaveIndicator status="saving" />);
    act(() => void vi.advanceTimersByTime(SAVING_DELAY_MS));
    screen.getByText("Saving…");

    rerender(<SaveIndicator status="error" />);
    expect(screen.getByRole("alert").textContent).toBe("Changes aren't being saved");
  });
});
