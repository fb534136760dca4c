#!/usr/bin/env bash
# Builds the picture decoders' libFuzzer targets with clang (address and
# undefined-behaviour sanitizers on, tools/sanitized-build.sh) and runs each
# for a few seconds from the test pictures. A crash, a sanitizer report or a leak fails the run.
#
#   tools/run-fuzzers.sh [seconds per target]      (default 5)
#
# PAINEL_FUZZ_BUILD names the build folder (default build-fuzz) and
# PAINEL_FUZZ_JOBS the parallel build jobs (default 2), for a machine shared
# with other builds.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

seconds=${1:-5}
build=${PAINEL_FUZZ_BUILD:-build-fuzz}
targets=(fuzz_bmp fuzz_ico fuzz_jpeg fuzz_metafile)
PAINEL_SANITIZED_JOBS=${PAINEL_FUZZ_JOBS:-2} tools/sanitized-build.sh "$build" "${targets[@]}"

status=0
for target in "${targets[@]}"; do
  binary=$(find "$build" -type f -name "$target" -perm -u+x | head -n 1)
  kind=${target#fuzz_}
  corpus=$(mktemp -d)
  # Seeds: the test pictures of this kind.
  find tests/graphics/samples -maxdepth 1 -type f -name "${kind}_*" -exec cp {} "$corpus" \;
  echo "== $target: ${seconds}s from $(ls "$corpus" | wc -l) seeds"
  if ! QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=halt_on_error=1 \
      LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
      "$binary" -max_total_time="$seconds" -rss_limit_mb=4096 -print_final_stats=1 \
      -artifact_prefix="$build/$target-" "$corpus" 2>"$build/$target.log"; then
    echo "FAIL: $target; see $build/$target.log and the artifact it names"
    tail -n 40 "$build/$target.log"
    status=1
  else
    grep -E "stat::number_of_executed_units|stat::peak_rss_mb" "$build/$target.log" || true
  fi
  rm -rf "$corpus"
done
exit "$status"
