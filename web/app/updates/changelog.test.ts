import { describe, expect, it } from "vitest";
import { CHANGELOG, entriesToShow, parseMarkup, type ChangelogEntry } from "@/app/updates/changelog";

const entry = (id: string): ChangelogEntry => ({ id, date: id.slice(0, 10), title: id, items: [] });
const many = Array.from({ length: 12 }, (_, i) => entry(`2026-12-${String(30 - i).padStart(2, "0")}-e${i}`));

describe("entries to show after an update", () => {
  it.each<[string, string, readonly ChangelogEntry[], string[]]>([
    ["the entries newer than the seen one", "2026-12-12-canvas-video-audio", CHANGELOG, ["2026-12-16-columns", "2026-12-14-folders"]],
    ["nothing when the newest was seen", "2026-12-16-columns", CHANGELOG, []],
    ["nothing for an unknown id dated on or after the newest", "2026-12-16-other", CHANGELOG, []],
    ["the newest 10 for an unknown id dated before", "2026-01-01-old", many, many.slice(0, 10).map((e) => e.id)],
    ["the newest 10 for an id without a date", "whatever", many, many.slice(0, 10).map((e) => e.id)],
    ["at most 10 before a seen entry", many[11].id, many, many.slice(0, 10).map((e) => e.id)],
    ["nothing from an empty list", "x", [], []],
  ])("%s", (_, seen, list, ids) => {
    expect(entriesToShow(seen, list).map((e) => e.id)).toEqual(ids);
  });

  it("keeps the typographic apostrophe of the oldest title", () => {
    expect(CHANGELOG.at(-1)!.title).toBe("Pins, What’s new and a few smoother corners");
  });
});

describe("release note markup", () => {
  it.each([
    ["plain", [{ kind: "text", text: "plain" }]],
    ["a **bold** word", [{ kind: "text", text: "a " }, { kind: "bold", text: "bold" }, { kind: "text", text: " word" }]],
    ["see [notes](https://x.test/a)", [{ kind: "text", text: "see " }, { kind: "link", text: "notes", href: "https://x.test/a" }]],
    ["[bad](http://x.test)", [{ kind: "text", text: "[bad](http://x.test)" }]],
    ["[bad](javascript:alert(1))", [{ kind: "text", text: "[bad](javascript:alert(1))" }]],
    ["**un*even**", [{ kind: "text", text: "**un*even**" }]],
  ])("%s", (text, parts) => {
    expect(parseMarkup(text)).toEqual(parts);
  });
});
