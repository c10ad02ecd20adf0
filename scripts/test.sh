#!/usr/bin/env bash
# Builds everything and runs every test through ctest.
#   scripts/test.sh            native build and tests
#   MORVALENT_ARM64=1 ...      also cross-builds for AArch64 and runs the tests under qemu-user
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

build=${MORVALENT_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${MORVALENT_ARM64:-0}" = 1 ]; then
  cmake -S "$here" -B "$build-aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake"
  cmake --build "$build-aarch64" -j "$jobs"
  (cd "$build-aarch64" && ctest --output-on-failure -j "$jobs" --timeout 900)
fi
