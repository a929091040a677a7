#!/usr/bin/env bash
# Fuzzing: builds the libFuzzer targets of tests/fuzz with clang in
# build/fuzz, then runs each of them and the page-side properties
# (tests/fuzz/page) side by side for FUZZ_SECONDS (default 20). Fails on any
# crash, leak, sanitizer report or broken check; a finding is kept under
# build/fuzz/artifacts. New inputs the fuzzers find stay in build/fuzz/work;
# the committed seed corpora under tests/fuzz/corpus are only read.
# With SUITE_RESULT set, writes a TAP summary there, one test per target.
set -u
cd "$(dirname "$0")/.."
source scripts/node-path.sh
root=$PWD
build=$root/build/fuzz
seconds=${FUZZ_SECONDS:-20}
targets=(codec_requests codec_replies store_statements)

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S tests/fuzz -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null &&
  cmake --build "$build" -j "${JOBS:-4}" || { echo "fuzz targets did not build"; exit 1; }

mkdir -p "$build/logs" "$build/artifacts"
declare -A pid
for t in "${targets[@]}"; do
  mkdir -p "$build/work/$t"
  dict=()
  [ -f "tests/fuzz/$t.dict" ] && dict=(-dict="$root/tests/fuzz/$t.dict")
  # Absolute paths throughout: a target may change its working folder.
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$t-" "${dict[@]}" "$build/work/$t" "$root/tests/fuzz/corpus/$t" \
    > "$build/logs/$t.log" 2>&1 &
  pid[$t]=$!
done
# The page-side properties import web's packages: tests/fuzz/node_modules (ignored) points at them.
ln -sfn ../../web/node_modules tests/fuzz/node_modules
(cd web && npx tsc --noEmit -p tsconfig.fuzz.json && FUZZ_SECONDS="$seconds" npx vitest run --config vitest.fuzz.config.ts) > "$build/logs/page.log" 2>&1 &
pid[page]=$!

failed=0
n=0
tap="TAP version 13"$'\n'
for t in "${targets[@]}" page; do
  n=$((n + 1))
  if wait "${pid[$t]}"; then
    runs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$build/logs/$t.log" | awk '{print $2}')
    echo "fuzz $t: ok${runs:+ ($runs runs)}"
    tap+="ok $n - $t"$'\n'
  else
    failed=$((failed + 1))
    echo "fuzz $t: FAILED (log: $build/logs/$t.log)"
    grep -E 'ERROR|invariant broken|Test unit written|FAIL|Caused by|Counterexample' "$build/logs/$t.log" | head -n 20
    tap+="not ok $n - $t"$'\n'
  fi
done
tap+="1..$n"$'\n'"# tests $n"$'\n'"# pass $((n - failed))"$'\n'"# fail $failed"$'\n'
[ -n "${SUITE_RESULT:-}" ] && printf '%s' "$tap" > "$SUITE_RESULT"
[ "$failed" -eq 0 ]
