#!/usr/bin/env bash
# Runs the benchmarks: the web ones through Vitest, the native and
# whole-program ones directly. Each prints its figures beside its baseline.
set -u
cd "$(dirname "$0")/.."
for dir in bench/*/; do
  name=$(basename "$dir")
  if ls "$dir"*.bench.ts >/dev/null 2>&1; then
    echo "== $name (vitest bench)"
    (cd web && npx vitest bench --run --root "$PWD" --dir "../$dir")
  fi
  [ -f "$dir/run.mjs" ] && { echo "== $name"; node "$dir/run.mjs"; }
done
[ -x build/test/bench/bench_native_sql ] && { echo "== native_sql"; build/test/bench/bench_native_sql; }
exit 0
