import { expect, test } from "vitest";
import { fontFile, preloadFiles } from "./first-screen-preload";

const chunk = (fileName: string, facadeModuleId: string | null, imports: string[] = []) => ({ type: "chunk" as const, fileName, facadeModuleId, imports });

test("preloads the named modules' chunks and what they import, once, leaving out those the page names", () => {
  const bundle = {
    a: chunk("assets/desktop-1.js", "/app/web/platform/desktop.ts", ["assets/bridge-2.js"]),
    b: chunk("assets/bridge-2.js", null, ["assets/react-3.js"]),
    c: chunk("assets/react-3.js", null),
    d: chunk("assets/start-route-4.js", "/app/web/app/start-route.tsx", ["assets/bridge-2.js", "assets/session-5.js"]),
    e: chunk("assets/session-5.js", null),
    f: chunk("assets/editor-6.js", "/app/web/editor/index.ts"),
    g: { type: "asset" as const },
  };
  const html = '<link rel="modulepreload" crossorigin href="/assets/react-3.js">';
  expect(preloadFiles(bundle, ["platform/desktop.ts", "app/start-route.tsx"], html)).toEqual([
    "assets/desktop-1.js",
    "assets/bridge-2.js",
    "assets/start-route-4.js",
    "assets/session-5.js",
  ]);
  // A renamed or removed module fails the build instead of silently preloading nothing.
  expect(() => preloadFiles(bundle, ["app/gone.tsx"], html)).toThrow(/app\/gone\.tsx/);
});

test("finds the one file of a font face by its name, whatever its hash", () => {
  const asset = (fileName: string) => ({ type: "asset" as const, fileName });
  const bundle = {
    a: asset("assets/inter-latin-ext-wght-normal-D1UEuuI2.woff2"),
    b: asset("assets/inter-latin-wght-normal-B-_oQOMI.woff2"),
    c: asset("assets/inter-latin-wght-normal-B-_oQOMI.woff"),
    d: chunk("assets/react-3.js", null),
  };
  expect(fontFile(bundle, "inter-latin-wght-normal")).toBe("assets/inter-latin-wght-normal-B-_oQOMI.woff2");
  // A face that is gone, or a name that fits several faces, fails the build.
  expect(() => fontFile(bundle, "inter-greek-wght-normal")).toThrow(/0 font files/);
  expect(() => fontFile({ ...bundle, e: asset("assets/inter-latin-wght-normal-Zz9.woff2") }, "inter-latin-wght-normal")).toThrow(/2 font files/);
});
