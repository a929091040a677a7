// The page-side fuzz properties under tests/fuzz/page, run by scripts/fuzz.sh
// for FUZZ_SECONDS; the ordinary test run leaves them out.
import { defineConfig, mergeConfig } from "vitest/config";
import { fileURLToPath } from "node:url";
import base from "./vitest.config";

export default mergeConfig(
  base,
  defineConfig({
    test: {
      dir: fileURLToPath(new URL("../tests/fuzz/page", import.meta.url)),
      include: ["**/*.fuzz.ts"],
    },
  }),
);
