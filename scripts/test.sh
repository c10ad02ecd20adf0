#!/usr/bin/env bash
# Builds everything and runs every test through ctest.
#   scripts/test.sh                 native build and all tests
#   MORVALENT_ARM64=1 ...           also cross-builds for AArch64 and runs the tests under qemu-user
#   MORVALENT_SANITIZERS=1 ...      also runs the unit tests under AddressSanitizer + UBSan
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

# The editor tests open windows: without a display, every ctest run gets its own Xvfb.
run_ctest() {
  bash "$here/scripts/with-display.sh" ctest "$@"
}

build=${MORVALENT_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$jobs"
(cd "$build" && run_ctest --output-on-failure -j "$jobs" --timeout 600)

if [ "${MORVALENT_SANITIZERS:-0}" = 1 ]; then
  # -O1 keeps JUCE's largest sources quick to build with the sanitizers.
  cmake -S "$here" -B "$build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -g1 -DNDEBUG" \
        -DMORVALENT_SANITIZE=address,undefined -DMORVALENT_BUILD_TOOLS=OFF
  cmake --build "$build-asan" -j "$jobs" --target MorvalentTests
  (cd "$build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=$here/tests/ubsan.supp \
     run_ctest --output-on-failure -j "$jobs" --timeout 900 -L unit)
fi

if [ "${MORVALENT_ARM64:-0}" = 1 ]; then
  cmake -S "$here" -B "$build-aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake"
  cmake --build "$build-aarch64" -j "$jobs"
  # Under qemu-user everything runs many times slower and the editor's tests wait on windows and
  # a loopback server with time limits: a test that fails there gets one more try.
  (cd "$build-aarch64" && run_ctest --output-on-failure -j "$jobs" --timeout 900 --repeat until-pass:2)
fi
