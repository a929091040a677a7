#!/usr/bin/env bash
# Runs every suite and ends with one line "N passed, N failed" over all of
# them; exits non-zero when anything failed. Each suite is one `suite` line:
#   suite NAME KIND COMMAND...
# KIND says how scripts/test-count.mjs reads what the runner wrote: `ctest`
# (its log), `vitest` (JSON at $SUITE_RESULT), `node-test` (TAP at
# $SUITE_RESULT) or `status` (the exit status, one test). COMMAND runs in a
# subshell at the top of the tree; it may be a function defined here.
# SKIP_SUITES="a b" leaves out the suites so named (they count nothing).
set -u
cd "$(dirname "$0")/.."
source scripts/node-path.sh
out=build/test-results
rm -rf "$out" && mkdir -p "$out"
JOBS=${TEST_JOBS:-4}

suite() {
  local name=$1 kind=$2 status
  shift 2
  if [[ " ${SKIP_SUITES:-} " == *" $name "* ]]; then
    echo "== $name: skipped (SKIP_SUITES)"
    return
  fi
  echo "== $name"
  export SUITE_RESULT="$PWD/$out/$name.result"
  ("$@") > "$out/$name.log" 2>&1
  status=$?
  [ "$kind" = ctest ] && SUITE_RESULT="$PWD/$out/$name.log"
  node scripts/test-count.mjs count "$kind" "$SUITE_RESULT" "$status" > "$out/$name.count"
  read -r p f < "$out/$name.count"
  [ "$f" -eq 0 ] || tail -n 40 "$out/$name.log"
  echo "== $name: $p passed, $f failed (log: $out/$name.log)"
}

counting() { node --test --test-reporter=tap --test-reporter-destination="$SUITE_RESULT" scripts/test-count.test.mjs; }
native() { ctest --test-dir build/test -j "$JOBS" --no-tests=error --output-on-failure; }
typecheck() { cd web && npx tsc --noEmit -p .; }
# The benchmarks import web's packages: bench/node_modules (ignored) points at them.
bench_types() { ln -sfn ../web/node_modules bench/node_modules && cd web && npx tsc --noEmit -p tsconfig.bench.json; }
web() { cd web && npx vitest run --maxWorkers="$JOBS" --reporter=dot --reporter=json --outputFile.json="$SUITE_RESULT"; }
# Each file gets a time limit, so no end-to-end file can hang the suite; files
# run three at a time (E2E_JOBS), each on its own display and bus.
e2e() {
  cd e2e && node --test --test-concurrency="${E2E_JOBS:-3}" --test-timeout=300000 \
    --test-reporter=spec --test-reporter-destination=stdout \
    --test-reporter=tap --test-reporter-destination="$SUITE_RESULT" tests/
}

suite counting node-test counting
suite native ctest native
suite typecheck status typecheck
suite bench-types status bench_types
suite web vitest web
suite e2e node-test e2e
# The fuzz targets and page-side properties, a short fixed time each.
suite fuzz node-test ./scripts/fuzz.sh
# make's own set-up on Debian's Node 18, in a copy of the tree (needs the registries).
suite node-setup status scripts/test-node-setup.sh

node scripts/test-count.mjs close "$out"/*.count
