// @vitest-environment happy-dom
import { afterEach, describe, expect, it, vi } from "vitest";
import { useState } from "react";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { getNode } from "@/content/index-doc";
import { readSnapshot } from "../../snapshot";
import { addOption, addProperty, deleteProperty } from "../../schema";
import { addRow } from "../../rows";
import { setViewType } from "../../views/ops";

vi.mock("@/app/kit/toaster", () => {
  const toast = () => {};
  toast.error = () => {};
  return { toast };
});

import { DatabaseContainer } from "../container";
import { containerFixture } from "../container-fixture";

afterEach(cleanup);

async function board() {
  const { index, db, dbId, input } = containerFixture();
  function Host() {
    const [viewId, setViewId] = useState<string | undefined>(undefined);
    return (
      <DatabaseContainer
        peekRowId={null}
        onPeekMove={() => {}}
        rowBody={() => null}
        {...input}
        openRow={() => {}}
        viewId={viewId}
        onViewChange={setViewId}
      />
    );
  }
  render(<Host />);
  await screen.findByRole("grid");
  const snap = () => readSnapshot(db, index, dbId);
  let stage = "";
  let a = "";
  act(() => {
    stage = addProperty(db, { name: "Stage", type: "select" });
    a = addOption(db, stage, { name: "Ready", color: "blue" });
    addOption(db, stage, { name: "Done", color: "green" });
    addRow({ index, db, dbId, userId: "u1" }, { title: "Card one", cells: { [stage]: a } });
    setViewType(db, snap().views[0].id, "kanban");
  });
  await screen.findByRole("button", { name: "Menu of the Ready column" });
  return { db, index, snap, stage, a };
}

const columnLabels = () => [...document.querySelectorAll("[data-db-column-key]")].map((c) => c.getAttribute("aria-label"));

describe("board", () => {
  it("renames and recolours a column's option, hides the column and shows it again; Mod+Z undoes", async () => {
    const { snap, stage, a } = await board();
    fireEvent.click(screen.getByRole("button", { name: "Menu of the Ready column" }));
    const name = await screen.findByRole("textbox", { name: "Group name" });
    fireEvent.change(name, { target: { value: "  " } });
    fireEvent.blur(name);
    expect(snap().properties.find((p) => p.id === stage)!.options[0].name).toBe("Ready");
    fireEvent.change(name, { target: { value: "Queued" } });
    fireEvent.keyDown(name, { key: "Enter" });
    expect(snap().properties.find((p) => p.id === stage)!.options[0].name).toBe("Queued");

    fireEvent.click(screen.getByRole("button", { name: "Menu of the Queued column" }));
    fireEvent.click(await screen.findByRole("button", { name: "Red" }));
    expect(snap().properties.find((p) => p.id === stage)!.options[0].color).toBe("red");
    fireEvent.click(screen.getByRole("button", { name: "Hide group" }));
    await waitFor(() => expect(columnLabels()).toEqual(["No Stage", "Done"]));
    expect(snap().views[0].groupBy?.hidden).toEqual([a]);

    fireEvent.click(screen.getByRole("button", { name: /Hidden groups/ }));
    const show = await screen.findByRole("button", { name: /Show Queued/ });
    expect(show.textContent).toContain("1");
    fireEvent.click(show);
    await waitFor(() => expect(columnLabels()).toEqual(["No Stage", "Queued", "Done"]));

    // Mod+Z on the board, outside fields, takes back the last change.
    await new Promise((r) => setTimeout(r, 0));
    fireEvent.keyDown(document.querySelector("[data-db-board]")!, { key: "z", ctrlKey: true });
    await waitFor(() => expect(columnLabels()).toEqual(["No Stage", "Done"]));
  });

  it("a card made from a column takes its trimmed title on Enter; Escape abandons the title", async () => {
    const { snap, index, stage, a } = await board();
    const before = new Set(snap().rows.keys());
    fireEvent.click(screen.getByRole("button", { name: "New card at the bottom of Ready" }));
    const field = await screen.findByRole("textbox", { name: "Card title" });
    const id = [...snap().rows.keys()].find((k) => !before.has(k))!;
    expect(snap().rows.get(id)!.cells[stage]).toBe(a);
    fireEvent.change(field, { target: { value: "  Write notes " } });
    fireEvent.keyDown(field, { key: "Enter" });
    await waitFor(() => expect(getNode(index, id)?.title).toBe("Write notes"));

    fireEvent.click(screen.getByRole("button", { name: "New card in Done" }));
    const second = await screen.findByRole("textbox", { name: "Card title" });
    fireEvent.change(second, { target: { value: "Not this" } });
    fireEvent.keyDown(second, { key: "Escape" });
    await waitFor(() => expect(screen.queryByRole("textbox", { name: "Card title" })).toBeNull());
    expect([...snap().rows.keys()].map((k) => getNode(index, k)?.title)).not.toContain("Not this");
  });

  it("asks for another grouping property when the one it grouped by is gone", async () => {
    const { db, stage, snap } = await board();
    act(() => deleteProperty(db, stage));
    await screen.findByText("The property this board was grouped by is gone. Pick another to see your cards in columns.");
    expect(screen.queryByRole("combobox", { name: "Group by" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Create a Status property" }));
    await waitFor(() => expect(columnLabels()).toContain("No Status"));
    expect(snap().properties.some((p) => p.type === "status")).toBe(true);
  });
});
