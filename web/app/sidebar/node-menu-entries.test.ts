import { describe, expect, it } from "vitest";
import { createNode, getNode, setSpecialFolder } from "@/content/index-doc";
import { fixture } from "@/app/tree/test-fixture";
import type { ReadOnlyReason } from "@/app/workspace-access";
import { readOnlyNotice } from "@/app/tree/read-only-actions";
import { COLOR_DISABLED, nodeMenuEntries, type MenuEntry, type MenuSurface } from "./node-menu-entries";

function setup(readOnly?: ReadOnlyReason) {
  const f = fixture({
    readOnly,
    fill: (d) => {
      createNode(d, { id: "fold", kind: "folder", title: "Work" });
      createNode(d, { id: "arch", kind: "folder", title: "Archive" });
      setSpecialFolder(d, "archive", "arch");
      createNode(d, { id: "page", parentId: "fold", title: "Plan" });
      createNode(d, { id: "db", kind: "database", title: "Tasks" });
      createNode(d, { id: "row", parentId: "db", title: "A row" });
      createNode(d, { id: "emoji", kind: "folder", icon: "🌿" });
    },
  });
  const moved: string[] = [];
  const saved: string[] = [];
  const menu = (id: string, surface: MenuSurface = "sidebar", narrow = false) =>
    nodeMenuEntries({
      node: getNode(f.index, id)!,
      surface,
      actions: f.actions,
      indexDoc: f.index,
      userDoc: f.user,
      narrow,
      access: { readOnly: !!readOnly, reason: readOnly ?? null },
      readOnlyText: readOnly ? readOnlyNotice(readOnly) : null,
      onRename: () => {},
      moveTo: (n) => void moved.push(n),
      saveAsTemplate: (n) => void saved.push(`page:${n}`),
      saveRowAsTemplate: (n) => void saved.push(`row:${n}`),
      customColor: () => {},
    });
  return { f, menu, moved, saved };
}

const labels = (groups: MenuEntry[][]) => groups.map((g) => g.map((e) => e.label));
const find = (groups: MenuEntry[][], label: string) => groups.flat().find((e) => e.label === label)!;

describe("node menu", () => {
  it.each<[string, string, MenuSurface, string[][]]>([
    [
      "folder",
      "fold",
      "sidebar",
      [
        ["New page", "New canvas", "New database", "New folder"],
        ["Add to favorites", "Pin to bottom bar", "Rename", "Set as Inbox", "Set as Archive", "Color", "Move to…"],
        ["Move to trash"],
      ],
    ],
    ["database", "db", "sidebar", [["Rename", "Add to favorites", "Pin to bottom bar"], ["Move to…", "Archive", "Copy link"], ["Move to trash"]]],
    ["database on the page surface", "db", "page", [["Add to favorites", "Pin to bottom bar"], ["Move to…", "Archive", "Copy link"], ["Move to trash"]]],
    [
      "page",
      "page",
      "sidebar",
      [
        ["New page inside", "New canvas inside", "New database inside", "Rename", "Open as canvas", "Duplicate", "Save as template", "Add to favorites", "Pin to bottom bar"],
        ["Move to…", "Archive", "Copy link"],
        ["Move to trash"],
      ],
    ],
    [
      "page on the page surface",
      "page",
      "page",
      [["Full width", "Open as canvas", "Save as template", "Add to favorites", "Pin to bottom bar"], ["Move to…", "Archive", "Copy link"], ["Move to trash"]],
    ],
  ])("%s", (_name, id, surface, expected) => {
    expect(labels(setup().menu(id, surface))).toEqual(expected);
  });

  it("leaves the pin out when narrow and archive out on the archive folder; a row saves as its database's row template", () => {
    const { menu, saved } = setup();
    expect(labels(menu("page", "sidebar", true)).flat()).not.toContain("Pin to bottom bar");
    expect(labels(menu("arch")).flat()).toContain("Unset as Archive");
    find(menu("row"), "Save as template").run();
    find(menu("page", "page"), "Save as template").run();
    expect(saved).toEqual(["row:row", "page:page"]);
  });

  it("runs through the tree actions and the move dialog", () => {
    const { f, menu, moved } = setup();
    find(menu("page"), "Move to…").run();
    find(menu("page"), "Add to favorites").run();
    expect(labels(menu("page")).flat()).toContain("Remove from favorites");
    find(menu("fold"), "Set as Inbox").run();
    expect(labels(menu("fold")).flat()).toContain("Unset as Inbox");
    find(menu("page"), "Archive").run();
    expect(getNode(f.index, "page")!.parentId).toBe("arch");
    expect(labels(menu("page")).flat()).toContain("Unarchive");
    expect(moved).toEqual(["page"]);
  });

  it.each<[ReadOnlyReason, string[]]>([
    ["viewer", ["Add to favorites", "Pin to bottom bar", "Copy link"]],
    ["signed-out", ["Copy link"]],
    ["removed", ["Copy link"]],
  ])("in a read-only workspace (%s) disables all but the open entries", (reason, enabled) => {
    const { menu } = setup(reason);
    const entries = menu("page").flat();
    expect(entries.filter((e) => !e.disabled).map((e) => e.label)).toEqual(enabled);
    expect(entries.find((e) => e.disabled)!.disabled).toBe(readOnlyNotice(reason));
    // On the page surface the mode can still be switched for a look.
    expect(find(menu("page", "page"), "Open as canvas").disabled).toBeUndefined();
  });

  it("colors a folder's symbol and removes the plain folder icon again", () => {
    const { f, menu } = setup();
    const color = () => find(menu("fold"), "Color");
    expect(color().disabled).toBeUndefined();
    find(color().submenu!.map((e) => [e]), "Red").run();
    expect(getNode(f.index, "fold")!.icon).toBe("lucide:folder:red");
    expect(color().submenu!.find((e) => e.checked)!.label).toBe("Red");
    find(color().submenu!.map((e) => [e]), "Default").run();
    expect(getNode(f.index, "fold")!.icon).toBeUndefined();
    expect(find(menu("emoji"), "Color").disabled).toBe(COLOR_DISABLED);
  });

  it("offers the workspace's custom colors, most used first", () => {
    const { f, menu } = setup();
    createNode(f.index, { kind: "folder", icon: "lucide:star:#112233" });
    createNode(f.index, { kind: "folder", icon: "lucide:star:#445566" });
    createNode(f.index, { kind: "folder", icon: "lucide:book:#445566" });
    const custom = find(menu("fold"), "Color").submenu!.slice(10).map((e) => e.label);
    expect(custom).toEqual(["#445566", "#112233", "Custom…"]);
  });

  it("offers the exports, also in a read-only workspace", () => {
    const { f } = setup("viewer");
    const started: unknown[] = [];
    const menu = (id: string) =>
      nodeMenuEntries({
        node: getNode(f.index, id)!,
        surface: "sidebar",
        actions: f.actions,
        indexDoc: f.index,
        userDoc: f.user,
        narrow: false,
        access: { readOnly: true, reason: "viewer" },
        readOnlyText: readOnlyNotice("viewer"),
        moveTo: () => {},
        saveAsTemplate: () => {},
        customColor: () => {},
        exportNode: (t) => void started.push(t),
      });
    for (const [id, label] of [
      ["fold", "Export folder"],
      ["db", "Export as CSV"],
      ["db", "Export as Markdown & CSV"],
      ["page", "Export as Markdown"],
    ]) {
      const entry = find(menu(id), label);
      expect(entry.disabled).toBeUndefined();
      entry.run();
    }
    expect(started).toEqual([
      { kind: "folder", folderId: "fold" },
      { kind: "database", databaseId: "db", mode: "csv" },
      { kind: "database", databaseId: "db", mode: "bundle" },
      { kind: "page", pageId: "page" },
    ]);
  });
});
