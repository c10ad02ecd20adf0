#!/usr/bin/env bash
# Runs a command with an X display: the caller's when DISPLAY is set, otherwise a private Xvfb
# for the command's lifetime. Xvfb picks the first display number that is really free
# (-displayfd); xvfb-run -a only looks at lock files in /tmp, which a fresh root beside this
# machine does not share although it shares the X servers' sockets.
#   scripts/with-display.sh COMMAND [ARGS...]
set -euo pipefail
if [ -n "${DISPLAY:-}" ]; then exec "$@"; fi

dir=$(mktemp -d)
xpid=
cleanup() {
  if [ -n "$xpid" ]; then kill "$xpid" 2>/dev/null || true; wait "$xpid" 2>/dev/null || true; fi
  rm -rf "$dir"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" 2>"$dir/xvfb.log" &
xpid=$!
for _ in $(seq 200); do
  [ -s "$dir/display" ] && break
  if ! kill -0 "$xpid" 2>/dev/null; then
    echo "Xvfb failed to start:" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
[ -s "$dir/display" ] || { echo "Xvfb named no display within 20 s" >&2; exit 1; }
DISPLAY=":$(tr -d '[:space:]' <"$dir/display")"
export DISPLAY
"$@"
