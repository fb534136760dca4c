#!/usr/bin/env bash
# A production build (BUILD_TESTING=OFF) configures on a machine without
# GoogleTest or Qt's test module: both are made unfindable, and the build
# still has the programs and none of the tests or benchmarks.
#
#   production_configure.sh SOURCE_DIR
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

source_dir=$(realpath "$1")
# Traced, to see whether the build asks for either at all: a disabled
# package is reported missing, not refused, so asking for one optionally
# would configure too.
cmake -S "$source_dir" -B "$work/build" -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt6Test=ON --trace-expand --trace-redirect="$work/trace" \
    >"$work/configure.log" 2>&1 || fail "configure: $(tail -n 20 "$work/configure.log")"
cmake --build "$work/build" --target help >"$work/targets" 2>&1 || fail "no target list"
for program in painel painel-db; do
    grep -qx "\.\.\. $program" "$work/targets" || fail "no $program target"
done
if grep -E '_test$|^\.\.\. (test_app|deploy_test|notify_listener)$' "$work/targets"; then
    fail "test targets in a production build"
fi
if grep -E '_bench$' "$work/targets"; then
    fail "benchmark targets in a production build"
fi
[[ -s "$work/trace" ]] || fail "configure left no trace"
if grep -Ei 'find_package\((GTest|Qt6Test)[ )]|find_package\(Qt6 .*COMPONENTS[^)]* Test[ )]' "$work/trace"; then
    fail "GoogleTest or Qt Test was looked up"
fi
echo "BUILD_TESTING=OFF: configured without GoogleTest or Qt Test; painel and painel-db, no tests or benchmarks"
exit 0
