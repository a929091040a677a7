import { expect, test } from "vitest";
import { preloadFiles } from "./first-screen-preload";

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
