#!/usr/bin/env bash
# Runs every benchmark: the web ones through Vitest, the whole-program ones
# (bench/*/run.mjs, the storage round trips) directly, and the native one.
# Each prints its figures beside its baseline; a missed goal is printed, not
# failed. Exits non-zero when any benchmark crashed or could not run.
set -u
cd "$(dirname "$0")/.."
source scripts/node-path.sh
crashed=()
run() {
  local name=$1
  shift
  echo "== $name"
  "$@" || { echo "== $name: FAILED (exit $?)"; crashed+=("$name"); }
}
for dir in bench/*/; do
  name=$(basename "$dir")
  if ls "$dir"*.bench.ts >/dev/null 2>&1; then
    run "$name (vitest bench)" bash -c "cd web && npx vitest bench --run --root \"\$PWD\" --dir \"../$dir\""
  fi
  [ -f "$dir/run.mjs" ] && run "$name" node "$dir/run.mjs"
done
run "editor menus and paste" node bench/editor/menus-paste.mjs
run "native_sql round trips" env NORVANE_BIN=build/test/norvane node bench/native_sql/roundtrip.mjs
run "native_sql" build/test/bench/bench_native_sql
if [ ${#crashed[@]} -gt 0 ]; then
  echo "benchmarks that crashed: ${crashed[*]}"
  exit 1
fi
