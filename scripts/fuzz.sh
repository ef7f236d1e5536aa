#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each of them
# for the given number of seconds, all at once. The seeds in fuzz/corpus/<name>/
# are read, never written: new inputs go to build-fuzz/corpus/<name>/, which
# later runs start from, and crashing inputs to build-fuzz/crashes/.
#
#   bash scripts/fuzz.sh [seconds] [target...]     (default: 60 seconds, every target)
#
# A single target runs longer with more processes, for example
#   bash scripts/fuzz.sh 3600 fuzz_git_config
# and an input found is replayed with build-fuzz/fuzz/<target> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
BUILD=build-fuzz
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON \
  -DVELMORA_BUILD_APP=OFF -DVELMORA_BUILD_TESTS=OFF -DVELMORA_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" --target velmora_fuzzers

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do targets+=("$(basename "$source" .cpp)"); done
fi

mkdir -p "$BUILD/crashes" "$BUILD/fuzz-logs"
pids=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  [ -x "$BUILD/fuzz/$target" ] || { echo "fuzz: no target $target" >&2; exit 1; }
  mkdir -p "$BUILD/corpus/$name"
  "$BUILD/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="fuzz/dict/$name.dict" -artifact_prefix="$BUILD/crashes/$target-" -print_final_stats=1 \
    "$BUILD/corpus/$name" "fuzz/corpus/$name" >"$BUILD/fuzz-logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$BUILD/fuzz-logs/$target.log")
    echo "fuzz: $target passed ${runs:-?} inputs in $seconds s"
  else
    failed=1
    echo "fuzz: $target FAILED; its log:" >&2
    tail -n 60 "$BUILD/fuzz-logs/$target.log" >&2
  fi
done
[ "$failed" -eq 0 ] || { echo "fuzz: failing inputs are in $BUILD/crashes/" >&2; exit 1; }
