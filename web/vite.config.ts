import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { thirdPartyNotices } from "./scripts/third-party-notices";
import { firstScreenPreload } from "./scripts/first-screen-preload";
import { iconGroups } from "./scripts/icon-groups";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  base: "/",
  plugins: [react(), tailwindcss(), iconGroups(), thirdPartyNotices(), firstScreenPreload(["platform/desktop.ts", "app/start-route.tsx"], ["inter-latin-wght-normal"])],
  resolve: { alias: { "@": root } },
  server: { port: 5175, strictPort: true },
  build: {
    outDir: "dist-desktop",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rolldownOptions: {
      output: {
        codeSplitting: {
          // Everything the entry loads before the first render, in one file:
          // split over some forty files (the libraries' shared pieces, each
          // screen's shared modules), the engine spent about 15-25 ms more on
          // loading, linking and running them than on the same code in one.
          groups: [{ name: "first-screen", tags: ["$initial"] }],
        },
        // With that group, a module loaded later could otherwise run before
        // one it depends on (the encrypted documents' close flush found its
        // own list not made yet, and the close then skipped every document).
        strictExecutionOrder: true,
      },
    },
  },
  worker: { format: "es" },
});
