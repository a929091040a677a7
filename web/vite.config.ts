import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import tailwindcss from "@tailwindcss/vite";
import { fileURLToPath } from "node:url";
import { thirdPartyNotices } from "./scripts/third-party-notices";

const root = fileURLToPath(new URL(".", import.meta.url));

export default defineConfig({
  root,
  base: "/",
  plugins: [react(), tailwindcss(), thirdPartyNotices()],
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
