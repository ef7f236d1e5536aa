#!/usr/bin/env bash
# Installs the dependencies, builds, and runs the whole test suite: every unit
# test, the library tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the fuzz targets for 30 seconds each, and the
# end-to-end tests under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/build.sh
jobs=$(nproc)

echo "== unit tests"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== library tests and quitting under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON \
  -DVELMORA_BUILD_APP=ON -DVELMORA_BUILD_BENCH=OFF
cmake --build build-asan --target velmora_tests_library velmora
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan -L library --output-on-failure -j "$jobs"
bash tests/e2e/quit_during_refresh.sh build-asan

echo "== fuzz targets, 30 seconds each (in parallel)"
bash scripts/fuzz.sh 30

shopt -s nullglob
for e2e in tests/e2e/*.sh; do
  echo "== end-to-end: $e2e"
  bash "$e2e" build
done
echo "== all tests passed"
