// @vitest-environment happy-dom
import { beforeEach, describe, expect, it } from "vitest";
import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { createNode, setSpecialFolder } from "@/content/index-doc";
import { renderAt, workspaceHarness, useAppTestEnvironment } from "@/app/shell/test-harness";
import { setSignedOut } from "@/accounts/server-workspaces";
import type { WorkspaceRecord } from "@/app/workspace-registry";

const testMedia = useAppTestEnvironment();
beforeEach(() => {
  localStorage.setItem("qv:sidebar-collapsed", "0");
});

const fill = (d: import("yjs").Doc) => {
  createNode(d, { id: "inboxinboxinboxinbox1", kind: "folder", title: "Inbox" });
  setSpecialFolder(d, "inbox", "inboxinboxinboxinbox1");
  createNode(d, { parentId: "inboxinboxinboxinbox1", title: "Idea" });
  createNode(d, { parentId: "inboxinboxinboxinbox1", title: "Note" });
};

describe("sidebar in the shell", () => {
  it("shows the fixed entries with the inbox count, and the tree", async () => {
    const h = await workspaceHarness(fill);
    renderAt(h, `/w/${h.workspace.id}?folder=inboxinboxinboxinbox1`);
    // The first render waits for the lazy screens, which the test runner transforms on first use.
    const nav = await screen.findByRole("navigation", { name: "Sidebar" }, { timeout: 20000 });
    const inbox = within(nav).getByRole("button", { name: "Inbox" });
    expect(inbox.getAttribute("aria-current")).toBe("page");
    expect(inbox.parentElement!.textContent).toContain("2");
    const tree = within(nav).getByRole("tree", { name: "Folders" });
    expect(within(tree).getAllByRole("treeitem").map((r) => r.getAttribute("aria-label"))).toEqual(["Inbox"]);
    expect(within(nav).getByRole("button", { name: "New folder" }).hasAttribute("disabled")).toBe(false);
  });

  it("opens the menu of the row pressed from the tree's one context menu, and nothing outside the rows", async () => {
    const h = await workspaceHarness((d) => {
      fill(d);
      createNode(d, { id: "plansplansplansplans1", kind: "folder", title: "Plans" });
    });
    renderAt(h, `/w/${h.workspace.id}`);
    const nav = await screen.findByRole("navigation", { name: "Sidebar" }, { timeout: 20000 });
    const tree = within(nav).getByRole("tree", { name: "Folders" });
    fireEvent.contextMenu(tree);
    expect(screen.queryByRole("menu")).toBeNull();
    fireEvent.contextMenu(within(tree).getByRole("treeitem", { name: "Plans" }));
    const menu = await screen.findByRole("menu");
    await act(async () => fireEvent.click(within(menu).getByRole("menuitem", { name: "Rename" })));
    const field = await within(tree).findByRole("textbox", { name: "Rename" });
    expect((field as HTMLInputElement).value).toBe("Plans");
    // The menu closing does not end the rename: the field keeps the focus.
    await waitFor(() => expect(document.activeElement).toBe(field));
  });

  type Setup = (h: Awaited<ReturnType<typeof workspaceHarness>>) => Promise<unknown>;
  const cases: [string, WorkspaceRecord["role"], Setup, string, string | null][] = [
    ["viewer", "viewer", async () => {}, "You can view this workspace", null],
    ["signed out", "member", (h) => setSignedOut(h.store, true), "These notes are read-only until you sign in", "Read-only: sign in to edit"],
    ["removed", "member", (h) => h.registry.setAccess(h.workspace.id, { removed: true }), "You no longer have access to this workspace", "No access: read-only"],
  ];
  it.each(cases)("disables the editing buttons of a read-only workspace with the reason: %s", async (_name, role, setup, reason, status) => {
    const h = await workspaceHarness(fill, { server: true, accountId: "acct1", role });
    await setup(h);
    renderAt(h, `/w/${h.workspace.id}`);
    // A removed member also gets the access-lost dialog, which hides the rest from the accessibility tree.
    const nav = await screen.findByRole("navigation", { name: "Sidebar", hidden: true }, { timeout: 20000 });
    for (const name of ["New folder", "New database", "New canvas", "New page"]) {
      const button = within(nav).getByRole("button", { name, hidden: true });
      expect(button.hasAttribute("disabled")).toBe(true);
      expect(button.getAttribute("title")).toBe(reason);
    }
    if (status) within(nav).getByText(status);
  });
});
