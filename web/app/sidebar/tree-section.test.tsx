// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createRef } from "react";
import { createNode, getNode, restoreNode, trashNode } from "@/content/index-doc";
import { isExpanded, setSidebarMaxDepth, toggleFavorite } from "@/content/user-doc";
import { createObservable } from "@/app/kit/observable";
import { fixture, type Fixture } from "@/app/tree/test-fixture";
import { getIndexView } from "@/app/shell/index-view";
import { FavoritesList } from "./favorites-section";
import { TreeSection, VIRTUAL_THRESHOLD } from "./tree-section";

afterEach(cleanup);

function workspace(): Fixture {
  return fixture({
    fill: (d) => {
      createNode(d, { id: "work", kind: "folder", title: "Work" });
      createNode(d, { id: "plan", parentId: "work", title: "Plan" });
      createNode(d, { id: "deep", parentId: "plan", title: "Deep" });
      createNode(d, { id: "tasks", kind: "database", title: "Tasks" });
      createNode(d, { id: "row", parentId: "tasks", title: "A row" });
      createNode(d, { id: "loose" });
    },
  });
}

function renderTree(f: Fixture, shownId: string | null = null) {
  const renaming = createObservable<string | null>(null);
  const scrollRef = createRef<HTMLElement>();
  const view = render(
    <TreeSection indexDoc={f.index} userDoc={f.user} actions={f.actions} shownId={shownId} compact={false} renaming={renaming} scrollRef={scrollRef} />,
  );
  return { ...view, renaming };
}

const rowNames = () => screen.queryAllByRole("treeitem").map((el) => el.getAttribute("aria-label"));

describe("sidebar tree", () => {
  it("reads the tree: top level first, database rows never, children after expanding", async () => {
    const f = workspace();
    renderTree(f);
    expect(rowNames()).toEqual(["Work", "Tasks", "Untitled"]);
    // A row builds its hover controls when the pointer first reaches it.
    expect(screen.queryByRole("button", { name: "Expand" })).toBeNull();
    fireEvent.mouseEnter(screen.getByRole("treeitem", { name: "Work" }));
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Expand" })));
    expect(isExpanded(f.user, "work")).toBe(true);
    expect(rowNames()).toEqual(["Work", "Plan", "Tasks", "Untitled"]);
    await act(async () => trashNode(f.index, "plan"));
    expect(rowNames()).toEqual(["Work", "Tasks", "Untitled"]);
  });

  it("says so when the tree is empty", () => {
    render(
      <TreeSection
        indexDoc={fixture().index}
        userDoc={fixture().user}
        actions={fixture().actions}
        shownId={null}
        compact={false}
        renaming={createObservable<string | null>(null)}
        scrollRef={createRef()}
      />,
    );
    screen.getByText("No folders yet. Use + to add one.");
  });

  it("with a depth limit of 2 reveals only the top-level ancestor of the shown page, which carries the mark", () => {
    const f = workspace();
    setSidebarMaxDepth(f.user, 2);
    renderTree(f, "deep");
    expect(rowNames()).toEqual(["Work", "Plan", "Tasks", "Untitled"]);
    const work = screen.getByRole("treeitem", { name: "Work" });
    expect(work.dataset.marked).toBe("true");
    expect(isExpanded(f.user, "plan")).toBe(false);
  });

  it("renames with F2 and Enter, returning focus to the row; Delete trashes and moves focus on", async () => {
    const f = workspace();
    const { renaming } = renderTree(f);
    const work = screen.getByRole("treeitem", { name: "Work" });
    expect(work.tabIndex).toBe(0);
    act(() => work.focus());
    fireEvent.keyDown(work, { key: "ArrowDown" });
    const tasks = screen.getByRole("treeitem", { name: "Tasks" });
    expect(document.activeElement).toBe(tasks);
    fireEvent.keyDown(tasks, { key: "F2" });
    expect(renaming.get()).toBe("tasks");
    const field = await screen.findByRole("textbox", { name: "Rename" });
    fireEvent.change(field, { target: { value: "  Projects " } });
    fireEvent.keyDown(field, { key: "Enter" });
    expect(getNode(f.index, "tasks")!.title).toBe("Projects");
    expect(renaming.get()).toBeNull();
    const renamed = screen.getByRole("treeitem", { name: "Projects" });
    expect(document.activeElement).toBe(renamed);
    await act(async () => fireEvent.keyDown(renamed, { key: "Delete" }));
    expect(getNode(f.index, "tasks")!.trashedAt).toBeDefined();
    expect(document.activeElement).toBe(screen.getByRole("treeitem", { name: "Untitled" }));
    expect(f.notices.map((n) => n.message)).toEqual(["Moved to trash"]);
  });

  it("keeps the focus in a rename field that something else takes it from right away, like a closing menu", async () => {
    const f = workspace();
    const { renaming } = renderTree(f);
    const work = screen.getByRole("treeitem", { name: "Work" });
    await act(async () => renaming.set("work"));
    const field = screen.getByRole("textbox", { name: "Rename" });
    expect(document.activeElement).toBe(field);
    // The menu hands the focus back to its trigger as it closes.
    act(() => work.focus());
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(document.activeElement).toBe(field);
  });

  it("drops a dragged row inside a folder, or as the root's first row by position", async () => {
    const f = workspace();
    renderTree(f);
    const drag = async (name: string, fromY: number, toY: number, dx = 0) => {
      const row = screen.getByRole("treeitem", { name });
      // A mouse drag: a pointer of no type counts as touch, and a slow run would open the long-press menu.
      const mouse = { pointerId: 1, pointerType: "mouse" };
      await act(async () => fireEvent.pointerDown(row, { button: 0, isPrimary: true, clientX: 10, clientY: fromY, ...mouse }));
      await act(async () => fireEvent.pointerMove(document, { clientX: 10 + dx, clientY: fromY + 6, ...mouse }));
      await act(async () => fireEvent.pointerMove(document, { clientX: 10 + dx, clientY: toY, ...mouse }));
      await act(async () => fireEvent.pointerUp(document, { clientX: 10 + dx, clientY: toY, ...mouse }));
    };
    // Rows: Work, Tasks, Untitled (29 px each). Into the middle of Work:
    await drag("Untitled", 2 * 29 + 14, 14);
    expect(getNode(f.index, "loose")!.parentId).toBe("work");
    expect(f.notices.map((n) => n.message)).toEqual(['Moved to "Work"']);
    // Work is now open: Work, Plan, Untitled, Tasks. The top edge of Work:
    await drag("Tasks", 3 * 29 + 14, 3);
    expect(getIndexView(f.index).children(null)[0]).toBe("tasks");
  });

  // Well past the length from which only the rows in view are drawn.
  const LONG_TREE = Math.max(300, VIRTUAL_THRESHOLD + 100);

  it("renders only part of a long tree, keeping the focused row", () => {
    const f = fixture({
      fill: (d) => {
        for (let i = 0; i < LONG_TREE; i++) createNode(d, { id: `n${String(i).padStart(3, "0")}`, title: `N${i}` });
      },
    });
    renderTree(f, "n250");
    const shown = rowNames();
    expect(shown.length).toBeLessThan(100);
    expect(shown).toContain("N250");
  });

  it("draws the rows scrolled into view of a long tree", async () => {
    const f = fixture({
      fill: (d) => {
        for (let i = 0; i < LONG_TREE; i++) createNode(d, { id: `n${String(i).padStart(3, "0")}`, title: `N${i}` });
      },
    });
    const scrollRef = createRef<HTMLDivElement>();
    render(
      <div ref={scrollRef} style={{ overflow: "auto", height: 290 }}>
        <TreeSection indexDoc={f.index} userDoc={f.user} actions={f.actions} shownId={null} compact={false} renaming={createObservable(null)} scrollRef={scrollRef} />
      </div>,
    );
    expect(rowNames()).not.toContain("N150");
    // The page has no layout here: the tree moves up as its scroller scrolls.
    const tree = screen.getByRole("tree");
    tree.getBoundingClientRect = () => new DOMRect(0, -scrollRef.current!.scrollTop, 200, 300 * 29);
    await act(async () => {
      scrollRef.current!.scrollTop = 150 * 29;
      fireEvent.scroll(scrollRef.current!);
    });
    const shown = rowNames();
    expect(shown).toContain("N150");
    expect(shown).not.toContain("N100");
    // The first row keeps the tab stop, so it stays drawn.
    expect(shown[0]).toBe("N0");
  });
});

describe("favorites", () => {
  it("hides a favorite while it is in the trash and shows it again once restored", async () => {
    const f = workspace();
    toggleFavorite(f.user, "plan");
    toggleFavorite(f.user, "loose");
    toggleFavorite(f.user, "missing");
    render(<FavoritesList indexDoc={f.index} userDoc={f.user} actions={f.actions} shownId={null} compact={false} />);
    const names = () => screen.queryAllByRole("treeitem").map((el) => el.getAttribute("aria-label"));
    expect(names()).toEqual(["Plan", "Untitled"]);
    await act(async () => trashNode(f.index, "work"));
    expect(names()).toEqual(["Untitled"]);
    await act(async () => restoreNode(f.index, "work"));
    expect(names()).toEqual(["Plan", "Untitled"]);
  });
});
