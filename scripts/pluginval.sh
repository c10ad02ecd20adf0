#!/usr/bin/env bash
# pluginval (../shared/tools/pluginval) at strictness 10 on a built bundle, under Xvfb, with the
# seed that once found stale switch values after a state restore and four random ones.
#   scripts/pluginval.sh BUNDLE                 e.g. build/Morvalent_artefacts/Release/VST3/Morvalent.vst3
# pluginval is built once, into build-pluginval beside this checkout's build folder. Each seed's
# log goes there; MORVALENT_PLUGINVAL_SEEDS="0x1 0x2" runs chosen seeds instead.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bundle=$(cd "${1:?usage: scripts/pluginval.sh BUNDLE}" && pwd)
source_dir=$(cd "${MORVALENT_PLUGINVAL_SOURCE:-$here/../shared/tools/pluginval}" && pwd)
out=$here/build-pluginval

echo "pluginval: building from $source_dir (once)"
pluginval=$(bash "$source_dir/build.sh" "$out")

if [ -n "${MORVALENT_PLUGINVAL_SEEDS:-}" ]; then
  read -r -a seeds <<<"$MORVALENT_PLUGINVAL_SEEDS"
else
  seeds=(0x6bcb8f7)
  for _ in 1 2 3 4; do seeds+=("$(printf '0x%x' $(( (RANDOM << 15) | RANDOM )))"); done
fi

failed=()
for seed in "${seeds[@]}"; do
  log=$out/pluginval-$seed.log
  if bash "$here/scripts/with-display.sh" "$pluginval" --strictness-level 10 --random-seed "$seed" --timeout-ms 600000 \
       --validate "$bundle" >"$log" 2>&1; then
    echo "pluginval: strictness 10, seed $seed: passed"
  else
    echo "pluginval: strictness 10, seed $seed: FAILED (log: $log)"
    grep -E '!!!|FAILED|\*\*\* FAILED' "$log" || tail -n 40 "$log"
    failed+=("$seed")
  fi
done

if [ "${#failed[@]}" -gt 0 ]; then
  echo "pluginval: failed with seed(s) ${failed[*]}"
  exit 1
fi
