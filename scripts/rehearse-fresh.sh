#!/usr/bin/env bash
# Rehearses the README's two commands on a fresh machine: makes a new minimal Debian root,
# clones a commit of this repository into it and runs `bash scripts/build.sh` then
# `bash scripts/test.sh` there, as root, in the clone's folder. The root is unmounted and
# removed afterwards, also when something fails. Run as root:
#   scripts/rehearse-fresh.sh bookworm|trixie [commit]     (commit: default HEAD)
# The root comes from the Debian mirror this machine's apt already uses; it needs a few GB
# under ${TMPDIR:-/var/tmp}.
set -euo pipefail

suite=${1:-}
case "$suite" in
  bookworm|trixie) ;;
  *) echo "usage: $0 bookworm|trixie [commit]" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$here" rev-parse --verify "${2:-HEAD}^{commit}")

if [ "$(id -u)" != 0 ]; then
  echo "rehearse-fresh.sh must run as root" >&2
  exit 1
fi

if ! command -v mmdebstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get -y -o DPkg::Lock::Timeout=600 install --no-install-recommends mmdebstrap
fi

# The mirror apt uses for this machine's own release (no host name is written anywhere).
. /etc/os-release
targets=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(TARGET_OF) $(COMPONENT)')
mirror=$(awk -v c="${VERSION_CODENAME:-}" '$2==c && $3=="deb" && $4=="main" && !found {print $1; found=1}' <<<"$targets")
if [ -z "$mirror" ]; then echo "cannot find the Debian mirror apt uses" >&2; exit 1; fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/morvalent-fresh-$suite.XXXXXX")
chmod 755 "$root"   # as a machine's / is: apt's unprivileged downloader must get in
mounts=()
cleanup() {
  local rc=$? i
  for ((i=${#mounts[@]}-1; i>=0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  # Never remove anything while a host folder is still mounted inside the root. (The mount
  # table is read whole first: grep stops at its first match, writing to /dev/null, and under
  # pipefail a writer it leaves behind would fail this test.)
  local left
  left=$(findmnt -rn -o TARGET)
  if grep -qF "$root/" <<<"$left"; then
    echo "rehearse: $root still has mounts; not removed" >&2
    [ "$rc" != 0 ] || rc=1
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step() { echo "rehearse $suite: $1 took $(($SECONDS - $2)) s"; }

t=$SECONDS
mmdebstrap --variant=minbase "$suite" "$root" "$mirror"
step "mmdebstrap (minbase)" "$t"

# The submitted commit, cloned from this checkout: nothing inside the root needs git.
clone=/root/morvalent
git init -q "$root$clone"
git -C "$here" push -q "$root$clone" "$commit:refs/heads/rehearsal"
git -C "$root$clone" checkout -q rehearsal
echo "rehearse $suite: commit $commit in $clone"

# Each mount is noted before it is made, so an interruption cannot leave one unnoted.
for d in /proc /sys /dev /dev/pts; do
  mounts+=("$root$d")
  mount --bind "$d" "$root$d"
done
mounts+=("$root/dev/shm")
mount -t tmpfs -o mode=1777,nosuid,nodev shm "$root/dev/shm"

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c "cd $clone && $1"
}
t=$SECONDS
in_root "bash scripts/build.sh"
step "bash scripts/build.sh" "$t"
[ -f "$root/root/.vst3/Morvalent.vst3/Contents/$(uname -m)-linux/Morvalent.so" ] ||
  { echo "rehearse $suite: build.sh did not install ~/.vst3/Morvalent.vst3" >&2; exit 1; }

t=$SECONDS
in_root "bash scripts/test.sh"
step "bash scripts/test.sh" "$t"
echo "rehearse $suite: passed"
