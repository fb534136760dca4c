#!/usr/bin/env bash
# The arm64 package and its programs, checked on this amd64 machine: the
# README's build-arm64 command as written, the package (architecture, files
# and scripts, Depends, lintian), then the arm64 build's programs under
# qemu-aarch64 (user mode, no boot, nothing registered with the kernel):
#
#   - the picture decoders over the fuzz replays' inputs: the same pixels,
#     digest for digest, as this machine's build (decoded_pixels);
#   - painel-db making a demo database on the embedded engine, and
#     painel --check reading it;
#   - the test programs of what may differ on another architecture: the
#     decoders, the sound (written through ALSA's file device), the
#     database layer and the embedded engine's lock folders;
#   - two processes committing to one embedded database through its lock
#     folder (db.TwoAccountsShareOneEmbeddedDatabase's script, as root);
#   - the panel's offscreen screenshot, equal by pixels to this machine's.
#
#   tools/arm64-check.sh
#
# Uses build-arm64/ (the README's package build, then its tests on) and
# build/ (this machine's build, as ./run-tests makes it). Each section says
# when it starts, in seconds from the start.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source_dir=$PWD

section() { printf '\n==== %s (at %d s) ====\n' "$*" "$SECONDS"; }
failures=()
failed() {
    echo "FAIL: $*"
    failures+=("$*")
}

snippet() { tools/readme-snippet.sh "$1" README.md; }

# As ./run-tests does: as root, Firebird's client library and embedded
# engine append to the system's /var/log/firebird; here that folder is an
# empty tmpfs of a mount namespace of the check's own.
own_firebird_log() {
    if ((EUID == 0)) && [[ -d /var/log/firebird ]] &&
        unshare -m --propagation private true 2>/dev/null; then
        unshare -m --propagation private bash -c \
            'mount -t tmpfs -o size=64m,mode=0770 painel-arm64-log /var/log/firebird && exec "$@"' \
            own-firebird-log "$@"
    else
        "$@"
    fi
}

section "Packages"
tools/install-deps.sh arm64

section "The README's build-arm64 command"
build=build-arm64
sysroot=$source_dir/$build/sysroot
commands=$(snippet build-arm64)
[[ -n "$commands" ]] || { echo "README.md has no snippet marked package-test: build-arm64" >&2; exit 1; }
started=$SECONDS
bash -ex -c "$commands"
echo "the README's build-arm64 command: $((SECONDS - started)) s"

section "The package"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/painel_${version}_arm64.deb
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
if [[ ! -f "$deb" ]]; then
    failed "no $deb"
else
    [[ "$(dpkg-deb -f "$deb" Architecture)" == arm64 ]] || failed "$deb is for $(dpkg-deb -f "$deb" Architecture)"
    dpkg-deb -x "$deb" "$work/root"
    dpkg-deb -e "$deb" "$work/control"
    for program in painel painel-db; do
        file -b "$work/root/usr/bin/$program" | grep -q 'ARM aarch64' ||
            failed "/usr/bin/$program is not an arm64 program: $(file -b "$work/root/usr/bin/$program")"
    done
    # The same files and maintainer scripts as this machine's package, when
    # the README's amd64 build has made one.
    amd64_deb=build-release/painel_${version}_amd64.deb
    if [[ -f "$amd64_deb" ]]; then
        dpkg-deb -c "$amd64_deb" | awk '{ print $1, $6 }' | sort >"$work/amd64.files"
        dpkg-deb -c "$deb" | awk '{ print $1, $6 }' | sort >"$work/arm64.files"
        diff "$work/amd64.files" "$work/arm64.files" || failed "the packages' files differ (< amd64, > arm64)"
        dpkg-deb -e "$amd64_deb" "$work/amd64-control"
        for script in conffiles postinst prerm postrm; do
            cmp -s "$work/amd64-control/$script" "$work/control/$script" || failed "the packages' $script differ"
        done
        echo "files and scripts: as in $amd64_deb"
    else
        echo "files and scripts: not compared (no $amd64_deb; the README's build command makes it)"
    fi
    # Depends: the arm64 packages of the libraries the programs link (found
    # in the root, owned by the packages tools/arm64-sysroot.sh recorded),
    # and what the panel loads by name, as for amd64.
    owner() {  # file in the root
        DPKG_ADMINDIR=$sysroot/var/lib/painel-shlibdeps dpkg-query -S "$1" 2>/dev/null |
            head -n 1 | sed 's/:.*//'
    }
    {
        for program in painel painel-db; do
            aarch64-linux-gnu-objdump -p "$work/root/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }'
        done | sort -u | while read -r soname; do
            path=""
            for folder in usr/lib/aarch64-linux-gnu lib/aarch64-linux-gnu; do
                [[ -e "$sysroot/$folder/$soname" ]] && { path=$sysroot/$folder/$soname; break; }
            done
            [[ -n "$path" ]] || { echo "no library $soname in $sysroot" >&2; continue; }
            owner "$path"
        done
        echo qt6-wayland libfbclient2 firebird3.0-server-core fonts-comic-neue fonts-liberation | tr ' ' '\n'
    } 2>"$work/expected.err" | sort -u >"$work/expected"
    [[ -s "$work/expected.err" ]] && failed "$(cat "$work/expected.err")"
    dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d' |
        sort -u >"$work/declared"
    diff "$work/expected" "$work/declared" || failed "Depends differ from what the programs need (< needed, > declared)"
    echo "Depends: $(dpkg-deb -f "$deb" Depends)"
    code=0
    lintian --fail-on error "$deb" >"$work/lintian.out" 2>&1 || code=$?
    grep -v '^running with root privileges' "$work/lintian.out" | sed 's/^/lintian: /' || true
    ((code == 0)) || failed "lintian finds errors in $deb"
fi

section "Builds of the checks"
# The arm64 tree again, with its tests (the README's command turns them off
# again next time); the few programs the checks run.
arm64_targets=(painel painel-db decoded_pixels panel_screenshot graphics_tests
    fuzz_bmp_replay fuzz_ico_replay fuzz_jpeg_replay sound_test db_layer_test embedded_engine_test)
# Their tests are listed when run, not after each build (which would run
# every test program under emulation).
cmake -S . -B "$build" -DBUILD_TESTING=ON -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$build" -j2 --target "${arm64_targets[@]}"
# This machine's, as ./run-tests configures it.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPAINEL_WERROR=ON >/dev/null
cmake --build build -j2 --target decoded_pixels panel_screenshot

emulate() { qemu-aarch64 -L "$sysroot" "$@"; }
unset PAINEL_CONFIG PAINEL_DATABASE PAINEL_USER PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
unset ISC_USER ISC_PASSWORD FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
# Under qemu-aarch64, Qt does not find its plugin folder by itself: it is
# named by its path on the Pi, which qemu-aarch64 looks up in the root first.
export QT_PLUGIN_PATH=/usr/lib/aarch64-linux-gnu/qt6/plugins
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
# The embedded engines' lock folders below the check's own folder: an arm64
# engine must never share a lock folder with an amd64 one (their shared
# lock tables differ in layout; see the README).
export PAINEL_LOCK_ROOT=$work/lock-root FIREBIRD_LOCK=$work/firebird-lock
install -d -m 1777 "$PAINEL_LOCK_ROOT"
mkdir -p -m 0700 "$FIREBIRD_LOCK"

section "The decoders' pixels, arm64 against amd64"
# Equal with libjpeg-turbo's own SIMD code off on both sides: what the
# decoders do may not depend on the machine. With it on (as the panel
# runs), libjpeg-turbo's amd64 SIMD inverse DCT gives other pixels than its
# C code for a few of the mutated streams (arm64's NEON code
# matches the C code there): said, not failed.
started=$SECONDS
JSIMD_FORCENONE=1 build/tests/graphics/decoded_pixels >"$work/pixels.amd64"
JSIMD_FORCENONE=1 emulate "$build/tests/graphics/decoded_pixels" >"$work/pixels.arm64"
if diff "$work/pixels.amd64" "$work/pixels.arm64" >"$work/pixels.diff"; then
    echo "the same digests for all $(wc -l <"$work/pixels.amd64") inputs" \
        "($(grep -c ' refused ' "$work/pixels.amd64") of them refused), in $((SECONDS - started)) s"
else
    head -n 20 "$work/pixels.diff"
    failed "the decoders' pixels differ on arm64 ($(grep -c '^<' "$work/pixels.diff") inputs)"
fi
build/tests/graphics/decoded_pixels >"$work/pixels.amd64.simd"
emulate "$build/tests/graphics/decoded_pixels" >"$work/pixels.arm64.simd"
simd_differing=$(diff "$work/pixels.amd64.simd" "$work/pixels.arm64.simd" | grep '^<' | cut -d' ' -f2 | paste -sd' ' || true)
echo "with libjpeg-turbo's SIMD code, inputs whose pixels differ: ${simd_differing:-none}"

section "painel-db demo and painel --check on the embedded engine, arm64"
started=$SECONDS
mkdir -p "$work/demo"
printf '[database]\npath = %s\nuser_name = SYSDBA\n' "$work/demo/demo.fdb" >"$work/demo/painel.conf"
if (cd "$work/demo" && own_firebird_log qemu-aarch64 -L "$sysroot" "$source_dir/$build/painel-db" demo "$work/demo/demo.fdb") &&
    PAINEL_CONFIG=$work/demo/painel.conf own_firebird_log qemu-aarch64 -L "$sysroot" "$source_dir/$build/painel" --check; then
    echo "demo database made and checked in $((SECONDS - started)) s"
else
    failed "painel-db demo or painel --check under qemu-aarch64"
fi

section "Test programs, arm64 (under qemu-aarch64)"
# Run by hand, each a GoogleTest program; those of the database layer skip
# what needs the tests' Firebird server (./run-tests starts one) and run
# the rest on the embedded engine.
# One test of the database layer runs painel-db as a second process by its
# path, which this kernel cannot run without an emulator registered with
# it: the two-process section below covers that.
for program in tests/graphics/graphics_tests tests/graphics/fuzz_bmp_replay tests/graphics/fuzz_ico_replay \
    tests/graphics/fuzz_jpeg_replay tests/sound/sound_test tests/db/embedded_engine_test \
    "tests/db/db_layer_test --gtest_filter=-ClientLibrary.SecondProcessWritesWhileOpen"; do
    started=$SECONDS
    read -ra command <<<"$program"
    command[0]=$build/${command[0]}
    if own_firebird_log qemu-aarch64 -L "$sysroot" "${command[@]}" --gtest_brief=1 >"$work/test.out" 2>&1; then
        echo "$program: $(grep -E '^\[  PASSED  \]|^\[  SKIPPED \]' "$work/test.out" | paste -sd' '), $((SECONDS - started)) s"
    else
        tail -n 40 "$work/test.out"
        failed "$program under qemu-aarch64"
    fi
done

section "Two processes share one embedded database through its lock folder, arm64"
if ((EUID == 0)); then
    started=$SECONDS
    # The script runs painel-db by path: a stand-in that runs the arm64 one.
    cat >"$work/painel-db" <<EOF
#!/bin/sh
exec qemu-aarch64 -L "$sysroot" "$source_dir/$build/painel-db" "\$@"
EOF
    chmod 0755 "$work" "$work/painel-db"
    PAINEL_SHARED_LOCK_COMMITS=${PAINEL_ARM64_SHARED_LOCK_COMMITS:-10} own_firebird_log env -u FIREBIRD_LOCK \
        bash tests/db/shared_lock_e2e.sh "$work/painel-db" || failed "two arm64 processes on one database"
    echo "shared lock folder: $((SECONDS - started)) s"
else
    echo "skipped: running as other accounts needs root"
fi

section "The panel's screenshot, arm64 against amd64"
build/tests/panel/panel_screenshot "$work/panel.amd64.png"
emulate "$build/tests/panel/panel_screenshot" "$work/panel.arm64.png"
differing=$(compare -metric AE "$work/panel.amd64.png" "$work/panel.arm64.png" "$work/panel.diff.png" 2>&1 || true)
if [[ "$differing" == 0 ]]; then
    echo "the same pixels ($(identify -format '%w x %h' "$work/panel.amd64.png"))"
else
    mkdir -p "$build/figures"
    cp "$work/panel.amd64.png" "$work/panel.arm64.png" "$work/panel.diff.png" "$build/figures/"
    failed "the screenshots differ in $differing pixels (see $build/figures/)"
fi

section "Done in $SECONDS s"
if ((${#failures[@]} > 0)); then
    printf 'FAILED: %s\n' "${failures[@]}"
    exit 1
fi
echo "arm64: every check passed"
