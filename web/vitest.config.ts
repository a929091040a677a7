import { defineConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import { iconGroups } from "./scripts/icon-groups";

const root = fileURLToPath(new URL(".", import.meta.url));

// Tests sit beside their code. Node is the default environment; a DOM test
// opts in with a `// @vitest-environment happy-dom` first line.
export default defineConfig({
  root,
  // The icon set's groups of single icons are modules the build makes.
  plugins: [iconGroups()],
  resolve: { alias: { "@": root } },
  // Benchmarks under ../bench import the app's modules, also in DOM environments.
  server: { fs: { allow: [fileURLToPath(new URL("..", import.meta.url))] } },
  test: {
    include: ["**/*.test.ts", "**/*.test.tsx"],
    exclude: ["node_modules/**", "dist-desktop/**"],
    environment: "node",
    pool: "threads",
    testTimeout: 20000,
  },
});
