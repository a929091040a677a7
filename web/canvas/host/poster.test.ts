import { describe, expect, it } from "vitest";
import * as Y from "yjs";
import { CANVAS_MEASURE } from "@/content/origins";
import { element, docOf } from "../testing/builder";
import { getCanvasElement } from "../parse";
import { videoProbePatch, writeVideoProbe } from "../writes/update";
import { posterFile, runOnce } from "./poster";

const POSTER = `blob:${"c".repeat(64)}`;
const video = (extra: Record<string, unknown> = {}) => element("video", "v", { x: 0, y: 0, w: 640, h: 360, naturalW: 640, naturalH: 360, ...extra });

describe("what a video's file fills in", () => {
  it.each([
    ["a wide file on the placeholder", {}, { naturalW: 1920, naturalH: 800 }, true, { naturalW: 1920, naturalH: 800, w: 640, h: 267 }],
    ["a tall file on the placeholder", {}, { naturalW: 720, naturalH: 1280 }, true, { naturalW: 720, naturalH: 1280, w: 360, h: 640 }],
    ["the box stays while playing", {}, { naturalW: 720, naturalH: 1280 }, false, { naturalW: 720, naturalH: 1280 }],
    ["a file of the placeholder size", {}, { naturalW: 640, naturalH: 360 }, true, {}],
    ["a size already known", { naturalW: 1280, naturalH: 720 }, { naturalW: 720, naturalH: 1280 }, true, {}],
    ["poster and duration when missing", {}, { poster: POSTER, duration: 12.5 }, true, { poster: POSTER, duration: 12.5 }],
    ["poster and duration kept", { poster: `blob:${"d".repeat(64)}`, duration: 3 }, { poster: POSTER, duration: 12.5 }, true, {}],
    ["no duration of an endless stream", {}, { duration: 0 }, true, {}],
  ])("%s", (_, fields, probe, changeBox, patch) => {
    expect(videoProbePatch(video(fields), probe, changeBox)).toEqual(patch);
  });

  it("is written as a measurement, in one change", () => {
    const doc = docOf([video()]);
    const origins: unknown[] = [];
    doc.on("afterTransaction", (tr: Y.Transaction) => origins.push(tr.origin));
    expect(writeVideoProbe(doc, "v", { poster: POSTER, duration: 4, naturalW: 1000, naturalH: 1000 }, true)).toBe(true);
    expect(origins).toEqual([CANVAS_MEASURE]);
    expect(getCanvasElement(doc, "v")).toMatchObject({ poster: POSTER, duration: 4, naturalW: 1000, naturalH: 1000, w: 640, h: 640 });
    expect(writeVideoProbe(doc, "v", { poster: POSTER, duration: 4, naturalW: 1000, naturalH: 1000 }, true)).toBe(false);
  });
});

describe("poster jobs", () => {
  it("store the picture with the type the encoder made", () => {
    expect([posterFile(new Blob(["x"], { type: "image/webp" })), posterFile(new Blob(["x"], { type: "image/png" }))].map((f) => [f.name, f.type])).toEqual([
      ["poster.webp", "image/webp"],
      ["poster.png", "image/png"],
    ]);
  });

  it("run one after another, each element and source once", async () => {
    const doc = new Y.Doc();
    const log: string[] = [];
    let release!: () => void;
    const first = runOnce(doc, "a", () => new Promise<void>((r) => (log.push("a start"), (release = () => (log.push("a end"), r())))));
    const second = runOnce(doc, "b", async () => void log.push("b"));
    const again = runOnce(doc, "a", async () => void log.push("a again"));
    await Promise.resolve();
    await Promise.resolve();
    expect(log).toEqual(["a start"]);
    release();
    await Promise.all([first, second, again]);
    expect(log).toEqual(["a start", "a end", "b"]);
  });
});
