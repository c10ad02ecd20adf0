#!/usr/bin/env bash
# Soak: randomly automated audio through the built module (every parameter, Bypass and
# programs, blocks of 1..4096 samples, 22.05/48/96 kHz, mono and stereo layouts), every output
# sample checked for NaN and the clip, the heap watched inside processBlock.
#   scripts/soak.sh [BUILD_DIR] [MorvalentSoak options]        (default: build, 4 instances x 300 s of audio)
#   scripts/soak.sh build --seconds 14400 --instances 8         four hours of audio on 8 threads
# Later options win; --seed repeats a run (each run prints its seed). Exit status 1 on a fault.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$here/build
if [ $# -gt 0 ] && [ "${1#--}" = "$1" ]; then build=$1; shift; fi
cmake --build "$build" --target MorvalentSoak >/dev/null
exec "$build/tools/soak/MorvalentSoak" --seconds 300 --instances 4 "$@"
