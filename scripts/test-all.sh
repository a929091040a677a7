#!/usr/bin/env bash
# Runs every suite (native, web, end-to-end) and ends with one line
# "N passed, N failed" over all of them. Exits non-zero when any suite fails.
set -u
cd "$(dirname "$0")/.."
out=build/test-results
rm -rf "$out" && mkdir -p "$out"
passed=0; failed=0; status=0

# Native: GoogleTest through CTest.
ctest --test-dir build/test -j "$(nproc)" --output-on-failure --output-junit "$PWD/$out/native.xml" \
  2>&1 | tee "$out/native.log" | tail -n 25
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if [ -f "$out/native.xml" ]; then
  read -r t f s < <(node -e '
    const x = require("fs").readFileSync(process.argv[1], "utf8");
    const m = x.match(/<testsuite[^>]*>/)[0];
    const g = (k) => +(m.match(new RegExp(k + "=\"(\\d+)\""))?.[1] ?? 0);
    console.log(g("tests"), g("failures") + g("errors"), g("skipped"));' "$out/native.xml")
  passed=$((passed + t - f - s)); failed=$((failed + f))
else
  failed=$((failed + 1))
fi

# Web: the type check counts as one test.
if (cd web && npx tsc --noEmit -p .) > "$out/typecheck.log" 2>&1; then
  passed=$((passed + 1))
else
  tail -n 30 "$out/typecheck.log"; failed=$((failed + 1)); status=1
fi

# Web: Vitest.
(cd web && npx vitest run --reporter=dot --reporter=json --outputFile.json="../$out/web.json") \
  2>&1 | tee "$out/web.log" | tail -n 40
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if [ -f "$out/web.json" ]; then
  read -r p f < <(node -e '
    const r = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
    console.log(r.numPassedTests, r.numFailedTests + (r.numFailedTestSuites && !r.numFailedTests ? r.numFailedTestSuites : 0));' "$out/web.json")
  passed=$((passed + p)); failed=$((failed + f))
else
  failed=$((failed + 1))
fi

# End-to-end: the real program under Xvfb, driven by WebKitWebDriver.
(cd e2e && node --test --test-concurrency=4 --test-reporter=spec --test-reporter-destination=stdout \
  --test-reporter=tap --test-reporter-destination="../$out/e2e.tap" tests/) 2>&1 | tee "$out/e2e.log" | tail -n 40
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
p=$(grep -E '^# pass ' "$out/e2e.tap" | awk '{print $3}'); f=$(grep -E '^# fail ' "$out/e2e.tap" | awk '{print $3}')
passed=$((passed + ${p:-0})); failed=$((failed + ${f:-1}))

[ "$failed" -eq 0 ] || status=1
echo "$passed passed, $failed failed"
exit "$status"
