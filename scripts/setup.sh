#!/usr/bin/env bash
# Installs everything Morvalent needs to build and test on Debian 12 or 13, as root.
# Safe to run again: every step checks what is already there.
#   scripts/setup.sh            native (x86_64 or aarch64) build and test packages
#   scripts/setup.sh --arm64    also the AArch64 cross toolchain, arm64 -dev packages and qemu-user
set -euo pipefail

WANT_ARM64=0
for a in "$@"; do
  case "$a" in
    --arm64) WANT_ARM64=1 ;;
    *) echo "unknown option: $a" >&2; exit 2 ;;
  esac
done

if [ "$(id -u)" != 0 ]; then
  echo "setup.sh must run as root" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
APT=(apt-get -y -o DPkg::Lock::Timeout=600)
JUCE_CMAKE_DIR=/opt/juce-8.0.6/cmake

. /etc/os-release
CODENAME=${VERSION_CODENAME:-bookworm}

"${APT[@]}" update -qq

# Build, libraries JUCE links on Linux, test tooling.
# libxtst-dev: the host tests click and type through XTest, as a user's hand does.
# acl, e2fsprogs: the file-writer tests give files access lists (setfacl) and folders the
# append-only and immutable flags (chattr).
DEV_LIBS=(libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
          libfreetype-dev libfontconfig-dev libpng-dev libjpeg-dev zlib1g-dev
          libcurl4-openssl-dev libasound2-dev libxtst-dev)
"${APT[@]}" install --no-install-recommends \
  build-essential cmake ninja-build pkgconf ca-certificates \
  "${DEV_LIBS[@]}" \
  libgtest-dev libgmock-dev \
  xvfb xauth clang libclang-rt-dev python3 \
  python3-reportlab \
  acl e2fsprogs \
  locales

# A comma-decimal locale: the tests read and write numbers under it, as in a GTK or Qt host
# that has adopted the user's locale. Locale data is the same for every architecture, so the
# emulated AArch64 tests use it too.
if ! locale -a 2>/dev/null | grep -ix 'de_DE\.utf-\?8' >/dev/null; then
  touch /etc/locale.gen
  sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)$/\1/' /etc/locale.gen
  grep -qx 'de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen
fi

JUCE_VERSION=8.0.6
installed_juce_version() {
  # sed quits by itself at the first match: no reader leaves a writer to die of SIGPIPE.
  sed -n '/^ *version: */{s/^ *version: *\([0-9.]*\).*/\1/p;q}' /usr/share/juce/modules/juce_core/juce_core.h 2>/dev/null || true
}
# The version apt would install for a package (empty when it has none). apt-cache's answer is
# read whole before it is examined (a reader that stops early under pipefail would kill it with
# SIGPIPE), in the C locale (its labels are translated otherwise), and only the Candidate line
# of the package's own section counts, wherever apt prints that section and that line.
candidate_version() {
  local policy
  policy=$(LC_ALL=C apt-cache policy "$1" 2>/dev/null) || true
  awk -v pkg="$1" -v arch="$(dpkg --print-architecture)" '
    /^[^ ]/ { mine = ($0 == pkg ":" || $0 == pkg ":" arch ":") }
    mine && $1 == "Candidate:" { print $2 }' <<<"$policy"
}
# True when apt would install JUCE $JUCE_VERSION for the package.
offers_juce() {
  local v
  v=$(candidate_version "$1")
  case "$v" in *$'\n'*) return 1 ;; "$JUCE_VERSION"+ds*) return 0 ;; *) return 1 ;; esac
}
juce_modules_ok() {
  [ "$(installed_juce_version)" = "$JUCE_VERSION" ]
}
need_juce() {
  # Stops with a clear message rather than building against another JUCE.
  echo "setup: JUCE $JUCE_VERSION is needed but $1" >&2
  exit 1
}

if [ "$CODENAME" = bookworm ]; then
  # JUCE 8 comes from trixie: exactly one package (the modules), pinned; nothing else from trixie.
  if [ ! -f /etc/apt/sources.list.d/morvalent-trixie.sources ]; then
    targets=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(TARGET_OF) $(COMPONENT)')
    MIRROR=$(awk '$2=="bookworm" && $3=="deb" && $4=="main" && !found {print $1; found=1}' <<<"$targets")
    if [ -z "$MIRROR" ]; then echo "cannot find the Debian mirror apt uses" >&2; exit 1; fi
    cat > /etc/apt/sources.list.d/morvalent-trixie.sources <<SRC
Types: deb
URIs: $MIRROR
Suites: trixie
Components: main
Architectures: $(dpkg --print-architecture)
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
    cat > /etc/apt/preferences.d/morvalent-trixie <<PIN
Package: *
Pin: release n=trixie
Pin-Priority: -1

Package: juce-modules-source-data
Pin: version 8.0.6+ds*
Pin-Priority: 990
PIN
    "${APT[@]}" update -qq
  fi
  if ! juce_modules_ok; then
    offers_juce juce-modules-source-data ||
      need_juce "Debian's trixie no longer offers juce-modules-source-data 8.0.6"
    "${APT[@]}" install --no-install-recommends juce-modules-source-data
  fi

  if [ ! -f "$JUCE_CMAKE_DIR/JUCEHelperTargets.cmake" ]; then
    tmp=$(mktemp -d)
    trap 'rm -rf "$tmp"' EXIT
    (cd "$tmp" && apt-get download juce-modules-source/trixie) || need_juce "juce-modules-source cannot be downloaded from trixie"
    deb=$(ls "$tmp"/juce-modules-source_*.deb)
    ver=$(dpkg-deb -f "$deb" Version)
    case "$ver" in 8.0.6+ds*) ;; *) need_juce "trixie's juce-modules-source is $ver" ;; esac
    dpkg-deb -x "$deb" "$tmp/x"
    src=$(ls -d "$tmp"/x/usr/lib/*/cmake/JUCE-8.0.6)
    mkdir -p "$JUCE_CMAKE_DIR"
    cp -r "$src"/. "$JUCE_CMAKE_DIR"/
    rm -f "$JUCE_CMAKE_DIR"/JUCEConfig*.cmake "$JUCE_CMAKE_DIR"/*_HELPER*.cmake
  fi
else
  if ! juce_modules_ok; then
    offers_juce juce-modules-source ||
      need_juce "this Debian release does not offer juce-modules-source 8.0.6"
    "${APT[@]}" install --no-install-recommends juce-modules-source
  fi
  if [ ! -f "$JUCE_CMAKE_DIR/JUCEHelperTargets.cmake" ]; then
    # This machine's own architecture: another one's JUCE package may be installed beside it.
    src=/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake/JUCE-$JUCE_VERSION
    [ -f "$src/JUCEUtils.cmake" ] || need_juce "JUCE's CMake files are missing from $src"
    mkdir -p "$JUCE_CMAKE_DIR"
    cp -r "$src"/. "$JUCE_CMAKE_DIR"/
    rm -f "$JUCE_CMAKE_DIR"/JUCEConfig*.cmake "$JUCE_CMAKE_DIR"/*_HELPER*.cmake
  fi
fi

juce_modules_ok || need_juce "the installed modules are version '$(installed_juce_version)'"

if [ "$WANT_ARM64" = 1 ]; then
  if ! grep -qx arm64 <<<"$(dpkg --print-foreign-architectures)"; then
    dpkg --add-architecture arm64
    "${APT[@]}" update -qq
  fi
  arm_libs=()
  for p in "${DEV_LIBS[@]}"; do arm_libs+=("$p:arm64"); done
  "${APT[@]}" install --no-install-recommends \
    g++-aarch64-linux-gnu pkgconf:arm64 libstdc++6:arm64 qemu-user-static \
    libgtest-dev:arm64 libgmock-dev:arm64 "${arm_libs[@]}"
fi

echo "setup complete"
