#!/usr/bin/env bash
# Runs every benchmark under bench/ that has a run.sh.
set -u
cd "$(dirname "$0")/.."
for b in bench/*/run.sh; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b"
done
