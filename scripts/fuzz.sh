#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for SECONDS (default
# 60) on a scratch copy of its seed corpus in fuzz/corpus/<target>. A crash
# leaves its input in build-fuzz/findings/<target>/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=${VELTRANE_FUZZ_BUILD_DIR:-build-fuzz}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DVELTRANE_BUILD_FUZZ=ON -DVELTRANE_BUILD_UI=OFF -DVELTRANE_BUILD_BENCH=OFF >/dev/null
targets=$(cd fuzz && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$build" -j "$(nproc)" --target $targets

status=0
for target in $targets; do
  scratch="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$scratch" "$findings"
  seeds="fuzz/corpus/$target"
  [ -d "$seeds" ] || seeds=""
  echo "== $target for ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 \
       -artifact_prefix="$findings/" "$scratch" $seeds 2>"$build/$target.log"; then
    echo "$target FAILED: see $build/$target.log and $findings/"
    tail -n 30 "$build/$target.log"
    status=1
  else
    grep -E '^(#[0-9]+|stat::number_of_executed_units)' "$build/$target.log" | tail -n 1
  fi
done
exit $status
