#!/usr/bin/env bash
# Sets up the machine (when run as root), builds Morvalent and installs the plug-in for
# this user in ~/.vst3, where Linux VST3 hosts look.
#   scripts/build.sh [--arm64]   --arm64 also cross-builds the AArch64 module into the same bundle
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
arm64=0
[ "${1:-}" = "--arm64" ] && arm64=1

if [ "$(id -u)" = 0 ]; then
  if [ "$arm64" = 1 ]; then bash "$here/scripts/setup.sh" --arm64; else bash "$here/scripts/setup.sh"; fi
fi

build=${MORVALENT_BUILD_DIR:-$here/build}
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Morvalent_VST3
bundle="$build/Morvalent_artefacts/Release/VST3/Morvalent.vst3"

if [ "$arm64" = 1 ]; then
  cmake -S "$here" -B "$build-aarch64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$here/cmake/aarch64-linux-gnu.cmake"
  cmake --build "$build-aarch64" --target Morvalent_VST3
  cp -r "$build-aarch64/Morvalent_artefacts/Release/VST3/Morvalent.vst3/Contents/aarch64-linux" "$bundle/Contents/"
fi

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Morvalent.vst3"
cp -r "$bundle" "$HOME/.vst3/"
echo "installed $HOME/.vst3/Morvalent.vst3"
