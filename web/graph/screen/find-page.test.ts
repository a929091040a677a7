import { expect, it } from "vitest";
import type { GraphNode } from "@/graph/types";
import { findPages } from "./find-page";

const node = (id: string, title: string, degree = 0): GraphNode => ({
  id, title, degree, kind: "page", group: "none", folder: "", size: 4, linksIn: 0, linksOut: 0,
});

it("ranks titles starting with the first word first, then by degree, then by id, keeping six", () => {
  const nodes = [
    node("a", "Our road trip", 9),
    node("b", "Road trip 2024", 1),
    node("c", "Road works", 5),
    node("d", "Roadtrip ideas", 2),
    node("e", "Trip road", 1),
    node("f", "Crème brûlée"),
  ];
  expect(findPages(nodes, "road trip").map((n) => n.id)).toEqual(["d", "b", "a", "e"]);
  expect(findPages(nodes, "ROAD").map((n) => n.id)).toEqual(["c", "d", "b", "a", "e"]);
  expect(findPages(nodes, "creme brulee").map((n) => n.id)).toEqual(["f"]);
  expect(findPages(nodes, "  ")).toEqual([]);
  const many = Array.from({ length: 10 }, (_, i) => node(`n${i}`, `Note ${i}`));
  expect(findPages(many, "note")).toHaveLength(6);
});
