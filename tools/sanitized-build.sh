#!/usr/bin/env bash
# Configures and builds the project with clang and AddressSanitizer plus
# UndefinedBehaviorSanitizer (any finding ends the program), with the
# coverage hooks libFuzzer needs, so one build serves both the sanitized
# test run and the decoders' fuzzers.
#
#   tools/sanitized-build.sh BUILD_DIR [TARGET...]      (no target: all)
#
# PAINEL_SANITIZED_JOBS sets the parallel build jobs (default 2).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

build=${1:?usage: tools/sanitized-build.sh BUILD_DIR [TARGET...]}
shift
jobs=${PAINEL_SANITIZED_JOBS:-2}
clang_c=clang-16
clang_cxx=clang++-16
if ! command -v "$clang_cxx" >/dev/null 2>&1; then
  echo "error: $clang_cxx not found (tools/install-deps.sh tests installs it)." >&2
  exit 1
fi

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer"
# -O1 and line tables: what the sanitizers' reports need, built in a fifth
# less time than -O2 with full debugging information.
build_type_flags="-O1 -gline-tables-only -DNDEBUG"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAINEL_WERROR=ON \
  -DCMAKE_C_COMPILER="$clang_c" -DCMAKE_CXX_COMPILER="$clang_cxx" -DPAINEL_FUZZ=ON \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="$build_type_flags" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$build_type_flags" >/dev/null
if (($# > 0)); then
  cmake --build "$build" -j"$jobs" --target "$@"
else
  cmake --build "$build" -j"$jobs"
fi
