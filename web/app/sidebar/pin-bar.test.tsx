// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { createNode, restoreNode, trashNode } from "@/content/index-doc";
import { pinIds, togglePin } from "@/content/user-doc";
import { rememberScroll, takeScrollRestore } from "@/app/page/scroll-memory";
import { fixture } from "@/app/tree/test-fixture";
import { PinBar, pinForDigit, pinTabDigit } from "./pin-bar";

afterEach(cleanup);

describe("pin tab shortcuts", () => {
  it("gives digits 1 to 8 to the first eight of ten tabs and 9 to the tenth", () => {
    const digits = Array.from({ length: 10 }, (_v, i) => pinTabDigit(i, 10));
    expect(digits).toEqual([1, 2, 3, 4, 5, 6, 7, 8, null, 9]);
    const pins = digits.map((_d, i) => `p${i}`);
    expect([pinForDigit(pins, 1), pinForDigit(pins, 9), pinForDigit(pins.slice(0, 3), 9), pinForDigit(pins.slice(0, 3), 5)]).toEqual([
      "p0",
      "p9",
      null,
      null,
    ]);
  });
});

describe("pin bar", () => {
  const setup = () => {
    const f = fixture({
      fill: (d) => {
        createNode(d, { id: "f", kind: "folder", title: "F" });
        createNode(d, { id: "a", parentId: "f", title: "A" });
        createNode(d, { id: "b", title: "B" });
        createNode(d, { id: "c", title: "C" });
      },
    });
    for (const id of ["a", "b", "c", "gone"]) togglePin(f.user, id);
    render(<PinBar workspaceId="w1" indexDoc={f.index} userDoc={f.user} actions={f.actions} shownId="b" />);
    const tabs = () => screen.queryAllByRole("tab").map((t) => t.textContent);
    return { f, tabs };
  };

  it("shows existing pins outside the trash, selects the shown one and opens with a scroll restore", async () => {
    const { f, tabs } = setup();
    expect(tabs()).toEqual(["A", "B", "C"]);
    expect(screen.getByRole("tab", { selected: true }).textContent).toBe("B");
    await act(async () => trashNode(f.index, "f"));
    expect(tabs()).toEqual(["B", "C"]);
    await act(async () => restoreNode(f.index, "f"));
    expect(tabs()).toEqual(["A", "B", "C"]);
    rememberScroll("w1", "c", 420);
    fireEvent.click(screen.getByText("C"));
    expect(f.opened).toEqual(["p:c"]);
    expect(takeScrollRestore("w1", "c")).toBe(420);
  });

  it("unpins with Delete or a middle click and moves between tabs with the arrows", async () => {
    const { f, tabs } = setup();
    const b = screen.getByRole("tab", { name: /B/ });
    act(() => b.focus());
    fireEvent.keyDown(b, { key: "ArrowRight" });
    expect(document.activeElement?.textContent).toBe("C");
    await act(async () => fireEvent.keyDown(b, { key: "Delete" }));
    expect(tabs()).toEqual(["A", "C"]);
    await act(async () => fireEvent(screen.getByRole("tab", { name: /A/ }), new MouseEvent("auxclick", { bubbles: true, button: 1 })));
    expect(pinIds(f.user)).toEqual(["c", "gone"]);
  });
});
