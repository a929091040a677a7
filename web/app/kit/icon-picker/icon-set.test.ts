import { describe, expect, it } from "vitest";
import { iconNames } from "lucide-react/dynamic";
import { buildIconSet, filterIcons, iconComponentToName, iconNameToComponent, loadIcon, loadIconSet, POPULAR_ICONS } from "./icon-set";

describe("icon set", () => {
  it.each([
    ["ChartLine", "chart-line"],
    ["AArrowDown", "a-arrow-down"],
    ["Grid2x2Check", "grid-2x2-check"],
    ["Clock12", "clock-12"],
  ])("names %s as %s and back", (component, name) => {
    expect(iconComponentToName(component)).toBe(name);
    expect(iconNameToComponent(name)).toBe(component);
  });

  it("names every icon as the icon set itself does", async () => {
    const set = await loadIconSet();
    const official = new Set(iconNames);
    expect(set.names.length).toBeGreaterThan(1500);
    expect(set.names.filter((n) => !official.has(n as never))).toEqual([]);
    expect(POPULAR_ICONS.filter((n) => !set.get(n))).toEqual([]);
  });

  it("loads a single icon on its own as the same component the set holds; an unknown name has none", async () => {
    const single = await loadIcon("chart-line");
    expect(single).toBeTruthy();
    expect(single).toBe((await loadIconSet()).get("chart-line"));
    await expect(loadIcon("no-such-icon")).resolves.toBeNull();
  });

  it("loads an icon by an old name as the icon itself, and nothing for names of object fields", async () => {
    expect(await loadIcon("alarm-check")).toBe(await loadIcon("alarm-clock-check"));
    expect(await loadIcon("alarm-check")).toBeTruthy();
    for (const name of ["constructor", "__proto__", "toString", ""]) await expect(loadIcon(name)).resolves.toBeNull();
  });

  it("filters by every word, hyphens read as blanks", () => {
    const names = buildIconSet({}).names.concat(["chart-line", "chart-pie", "line-chart-x", "pie"]);
    expect(filterIcons(names, "chart-line")).toEqual(["chart-line", "line-chart-x"]);
    expect(filterIcons(names, "PIE")).toEqual(["chart-pie", "pie"]);
    expect(filterIcons(names, "")).toEqual(names);
  });
});
