// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import * as Y from "yjs";
import { createIndexUndoManager, createNode, getNode } from "@/content/index-doc";
import { readSnapshot } from "../snapshot";
import { addProperty } from "../schema";

const toasts = vi.hoisted(() => ({ list: [] as string[] }));
vi.mock("@/app/kit/toaster", () => {
  const toast = (m: string) => toasts.list.push(m);
  toast.error = (m: string) => toasts.list.push(m);
  return { toast };
});

import { DatabaseContainer } from "./container";
import { containerFixture } from "./container-fixture";

afterEach(() => {
  cleanup();
  toasts.list.length = 0;
});

function setup(opts: { createdBy?: string; readOnly?: boolean; peek?: string | null; members?: ReadonlyMap<string, string> } = {}) {
  const { index, db, dbId, input } = containerFixture(opts);
  const openRow = vi.fn();
  const element = (peek: string | null, members: ReadonlyMap<string, string> | null = opts.members ?? null) => (
    <DatabaseContainer
      peekRowId={peek}
      onPeekMove={() => {}}
      rowBody={() => null}
      {...input}
      members={members}
      openRow={openRow}
      viewId={undefined}
      onViewChange={() => {}}
    />
  );
  const utils = render(element(opts.peek ?? null));
  const snap = () => readSnapshot(db, index, dbId);
  const peek = (rowId: string | null) => utils.rerender(element(rowId));
  const members = (list: ReadonlyMap<string, string>) => utils.rerender(element(opts.peek ?? null, list));
  return { index, db, dbId, snap, openRow, peek, members, ...utils };
}

const grid = () => screen.getByRole("grid");
const key = (k: string, extra: Record<string, unknown> = {}) => fireEvent.keyDown(grid(), { key: k, ...extra });

describe("database container", () => {
  it("seeds a database this user made with Name, Tags and one Table view", async () => {
    const { snap } = setup();
    await screen.findByRole("grid");
    expect(snap().properties.map((p) => p.name)).toEqual(["Name", "Tags"]);
    expect(snap().views.map((v) => v.name)).toEqual(["Table"]);
  });

  it("leaves a database made by someone else loading until its content arrives", async () => {
    const { db } = setup({ createdBy: "u2" });
    await act(async () => {});
    expect(screen.getByText("Loading…")).toBeTruthy();
    expect(db.getMap("meta").size).toBe(0);
  });

  it("types into a title cell, commits with Enter and undoes with Mod+Z as one step", async () => {
    const { snap, index } = setup();
    await screen.findByRole("grid");
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    const editor = await screen.findByRole("textbox", { name: "Name" });
    fireEvent.change(editor, { target: { value: "First" } });
    fireEvent.keyDown(editor, { key: "Enter" });
    const rowId = [...snap().rows.keys()][0];
    expect(getNode(index, rowId)?.title).toBe("First");
    // Typing a letter on the active cell replaces its content.
    key("ArrowUp");
    key("Z");
    const again = await screen.findByRole("textbox", { name: "Name" });
    expect((again as HTMLInputElement).value).toBe("Z");
    fireEvent.change(again, { target: { value: "Second" } });
    fireEvent.keyDown(again, { key: "Enter" });
    expect(getNode(index, rowId)?.title).toBe("Second");
    await new Promise((r) => setTimeout(r, 0));
    key("z", { ctrlKey: true });
    expect(getNode(index, rowId)?.title).toBe("First");
  });

  it("keeps the old number and says so when the typed text is not a number", async () => {
    const { db, snap } = setup();
    await screen.findByRole("grid");
    const num = addProperty(db, { name: "Count", type: "number" });
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    const title = await screen.findByRole("textbox", { name: "Name" });
    fireEvent.keyDown(title, { key: "Escape" });
    const rowId = [...snap().rows.keys()][0];
    const cell = document.querySelector(`[data-row-id="${rowId}"] [data-prop-id="${num}"]`)!;
    fireEvent.click(cell);
    key("4");
    const editor = await screen.findByRole("textbox", { name: "Count" });
    fireEvent.change(editor, { target: { value: "12abc" } });
    fireEvent.keyDown(editor, { key: "Enter" });
    expect(editor.getAttribute("aria-invalid")).toBe("true");
    fireEvent.blur(editor);
    expect(toasts.list).toContain("That is not a number. The old value was kept.");
    expect(snap().rows.get(rowId)!.cells[num]).toBeUndefined();
  });

  it("pastes into the active cell and refuses unknown options without a change", async () => {
    const { snap } = setup();
    await screen.findByRole("grid");
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Name" }), { key: "Escape" });
    const rowId = [...snap().rows.keys()][0];
    const tags = snap().properties.find((p) => p.name === "Tags")!;
    fireEvent.click(document.querySelector(`[data-row-id="${rowId}"] [data-prop-id="${tags.id}"]`)!);
    const paste = (text: string) => fireEvent.paste(grid(), { clipboardData: { getData: () => text } });
    paste("Nope, Never");
    expect(toasts.list).toEqual(["There is no option named Nope, Never"]);
    expect(snap().rows.get(rowId)!.cells[tags.id]).toBeUndefined();
    key("ArrowLeft");
    paste("x".repeat(12000));
    expect(toasts.list).toContain("The text was cut at 10,000 characters");
  });

  it("offers the workspace's members in a person cell, the user first as Me when the list lacks them", async () => {
    const { db, snap } = setup({ members: new Map([["u2", "Ann Lee"], ["u3", "bob@example.com"]]) });
    await screen.findByRole("grid");
    const owner = addProperty(db, { name: "Owner", type: "person" });
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Name" }), { key: "Escape" });
    const rowId = [...snap().rows.keys()][0];
    const cell = () => document.querySelector(`[data-row-id="${rowId}"] [data-prop-id="${owner}"]`)!;
    fireEvent.click(cell());
    key("Enter");
    await screen.findByRole("textbox", { name: "Search people" });
    const names = () => [...document.querySelectorAll("[data-radix-popper-content-wrapper] button")].map((b) => b.textContent);
    expect(names()).toEqual(["Me", "Ann Lee", "bob@example.com"]);
    fireEvent.click(screen.getByRole("button", { name: "Ann Lee" }));
    expect(snap().rows.get(rowId)!.cells[owner]).toEqual(["u2"]);
    fireEvent.keyDown(screen.getByRole("textbox", { name: "Search people" }), { key: "Escape" });
    await waitFor(() => expect(cell().textContent).toBe("Ann Lee"));
    // A pasted name finds the member, ignoring case.
    fireEvent.paste(grid(), { clipboardData: { getData: () => "BOB@example.com" } });
    expect(snap().rows.get(rowId)!.cells[owner]).toEqual(["u3"]);
  });

  it("keeps an open person picker open when the member list arrives, and lists the members in it", async () => {
    const { db, snap, members } = setup();
    await screen.findByRole("grid");
    const owner = addProperty(db, { name: "Owner", type: "person" });
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Name" }), { key: "Escape" });
    const rowId = [...snap().rows.keys()][0];
    fireEvent.click(document.querySelector(`[data-row-id="${rowId}"] [data-prop-id="${owner}"]`)!);
    key("Enter");
    const search = await screen.findByRole("textbox", { name: "Search people" });
    fireEvent.change(search, { target: { value: "a" } });
    const names = () => [...document.querySelectorAll("[data-radix-popper-content-wrapper] button")].map((b) => b.textContent);
    expect(names()).toEqual([]);
    members(new Map([["u1", "Kim"], ["u2", "Ann Lee"]]));
    // The same picker, its search kept and still focused, now finds the member.
    expect(screen.getByRole("textbox", { name: "Search people" })).toBe(search);
    expect(document.activeElement).toBe(search);
    expect((search as HTMLInputElement).value).toBe("a");
    expect(names()).toEqual(["Ann Lee"]);
  });

  it("writes a title typed in the peek to its own row when the peek moves on at once", async () => {
    const { snap, index, peek } = setup();
    await screen.findByRole("grid");
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Name" }), { key: "Escape" });
    fireEvent.click(screen.getByRole("button", { name: "New row" }));
    fireEvent.keyDown(await screen.findByRole("textbox", { name: "Name" }), { key: "Escape" });
    const [a, b] = [...snap().rows.keys()];
    peek(a);
    fireEvent.change(await screen.findByRole("textbox", { name: "Row title" }), { target: { value: "Typed for A" } });
    peek(b);
    expect(getNode(index, a)?.title).toBe("Typed for A");
    expect(getNode(index, b)?.title).toBe("");
  });

  it("writes a filter text typed just before the filter popover closes", async () => {
    const { snap } = setup();
    await screen.findByRole("grid");
    fireEvent.click(screen.getByText("Filter"));
    fireEvent.click(await screen.findByRole("button", { name: "Add filter" }));
    const value = await screen.findByRole("textbox", { name: "Value" });
    fireEvent.change(value, { target: { value: "abc" } });
    fireEvent.keyDown(value, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("textbox", { name: "Value" })).toBeNull());
    expect(snap().views[0].filter?.conditions[0].value).toBe("abc");
  });

  it("lets a row's handle take part in dragging only while it can be used", async () => {
    const { db, index, dbId } = setup();
    await screen.findByRole("grid");
    const { addRow } = await import("../rows");
    act(() => {
      for (const title of ["A", "B", "C"]) addRow({ index, db, dbId, userId: "u1" }, { title });
    });
    const rows = () => screen.getAllByRole("row").filter((r) => r.hasAttribute("data-row-id"));
    await waitFor(() => expect(rows()).toHaveLength(3));
    const grip = (i: number) => rows()[i].querySelector<HTMLElement>("button[aria-label='Drag to reorder']")!;
    // A sortable handle is announced as such and sits in the tab order; a plain one does neither.
    const sortable = () => rows().map((_, i) => grip(i).getAttribute("aria-roledescription") === "sortable" && grip(i).tabIndex === 0);
    expect(sortable()).toEqual([false, false, false]);
    // The pointer over a row's gutter, until it leaves without a press.
    fireEvent.pointerEnter(grip(1).parentElement!, { pointerType: "mouse" });
    expect(sortable()).toEqual([false, true, false]);
    fireEvent.pointerLeave(grip(1).parentElement!, { buttons: 0 });
    expect(sortable()).toEqual([false, false, false]);
    // The row holding the active cell: the keyboard's way in. A keyboard drag wakes every drawn row.
    fireEvent.click(rows()[2].querySelector("[role=gridcell]")!);
    expect(sortable()).toEqual([false, false, true]);
    act(() => grip(2).focus());
    fireEvent.keyDown(grip(2), { code: "Space", key: " " });
    await waitFor(() => expect(sortable()).toEqual([true, true, true]));
    fireEvent.keyDown(grip(2), { code: "Escape", key: "Escape" });
    await waitFor(() => expect(sortable()).toEqual([false, false, true]));
  });

  it("refuses edits with the read-only hint", async () => {
    const index = new Y.Doc();
    const db = new Y.Doc();
    const dbId = createNode(index, { kind: "database", title: "T", userId: "u1" }).id;
    const { createDatabaseDocument } = await import("../create");
    createDatabaseDocument(db, "u1", "table");
    render(
      <DatabaseContainer
        workspaceId="w1"
        dbId={dbId}
        docs={{ openDatabase: async () => ({ doc: db, release: () => {} }) }}
        index={index}
        indexUndo={createIndexUndoManager(index)}
        userId="u1"
        server={false}
        workspaceReadOnly
        workspaceHint="You can view this workspace"
        lock={null}
        openRow={() => {}}
        viewId={undefined}
        onViewChange={() => {}}
      />,
    );
    await screen.findByRole("grid");
    expect((screen.getByRole("button", { name: "New row" }) as HTMLButtonElement).disabled).toBe(true);
    await waitFor(() => expect(screen.queryByRole("button", { name: "Add a view" })).toBeNull());
  });
});
