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
  },
  worker: { format: "es" },
});
