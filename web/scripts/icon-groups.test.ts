import { expect, test } from "vitest";
import { groupIcons, readIconTable } from "./icon-groups";

test("reads the icon package's names with their module files, aliases included", () => {
  const source = `const dynamicIconImports = {
  "a-arrow-down": () => import('./icons/a-arrow-down.mjs'),
  "alarm-clock-check": () => import('./icons/alarm-clock-check.mjs'),
  "alarm-check": () => import('./icons/alarm-clock-check.mjs'),
  "grid-2x2": () => import('./icons/grid-2x2.mjs'),
};`;
  expect(readIconTable(source)).toEqual([
    { name: "a-arrow-down", file: "a-arrow-down" },
    { name: "alarm-clock-check", file: "alarm-clock-check" },
    { name: "alarm-check", file: "alarm-clock-check" },
    { name: "grid-2x2", file: "grid-2x2" },
  ]);
});

test("cuts the module files into even runs in name order, each alias in its file's group", () => {
  const files = Array.from({ length: 10 }, (_, i) => `icon-${String(i).padStart(2, "0")}`);
  const entries = [...files].reverse().map((file) => ({ name: file, file }));
  entries.push({ name: "old-name", file: "icon-07" });
  const groups = groupIcons(entries, 3);
  expect(groups.map((g) => g.map((e) => e.name).sort())).toEqual([
    ["icon-00", "icon-01", "icon-02", "icon-03"],
    ["icon-04", "icon-05", "icon-06"],
    ["icon-07", "icon-08", "icon-09", "old-name"],
  ]);
  // Fewer files than groups: no empty group.
  expect(groupIcons(entries.slice(0, 2), 3)).toHaveLength(2);
});
