#!/usr/bin/env bash
# What installing a package pulls into a fresh Debian 12, measured without
# changing anything: apt's simulation against a status file that holds only
# a minimal system, the packages `debootstrap --variant=minbase` installs
# (every package of priority "required", apt, and what they depend on).
# Needs only apt's package lists (apt-get update).
#
#   tools/package-footprint.sh build-release/painel_1.0.0_amd64.deb
#
# Prints the number of packages installed with it (the .deb's own
# included), their download size and their installed size, and lists them
# with -v.
set -euo pipefail

verbose=false
if [[ "${1:-}" == -v ]]; then verbose=true; shift; fi
deb=${1:?usage: $0 [-v] PACKAGE.deb}
deb=$(realpath "$deb")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

simulate() {  # status-file packages...
    local status=$1; shift
    apt-get -s -q -o Dir::State::status="$status" -o Debug::NoLocking=1 \
        install --no-install-recommends "$@" 2>/dev/null | awk '/^Inst /{print $2}' | sort -u
}

# The minimal system: "required" and apt, closed under their dependencies.
: >"$work/empty"
mapfile -t required < <(apt-cache dumpavail | awk '
    /^Package: / { name = $2 }
    /^Priority: required/ { print name }
    /^$/ { name = "" }' | sort -u)
simulate "$work/empty" "${required[@]}" apt >"$work/base"
xargs apt-cache show --no-all-versions <"$work/base" |
    awk '/^Package: / { print; print "Status: install ok installed"; next } { print }' \
    >"$work/status"

simulate "$work/status" "$deb" >"$work/pulled"
name=$(dpkg-deb -f "$deb" Package)
read -r count download installed < <(
    grep -vx "$name" "$work/pulled" | xargs apt-cache show --no-all-versions |
        awk -v count=1 -v download="$(stat -c %s "$deb")" \
            -v installed="$(dpkg-deb -f "$deb" Installed-Size)" '
            /^Package: / { count++ } /^Size: / { download += $2 }
            /^Installed-Size: / { installed += $2 }
            END { print count, download, installed }')
if $verbose; then
    grep -vx "$name" "$work/pulled" | xargs apt-cache show --no-all-versions |
        awk '/^Package: / { p = $2 } /^Installed-Size: / { printf "%-40s %8d KiB\n", p, $2 }'
fi
awk -v base="$(wc -l <"$work/base")" -v deb="$(basename "$deb")" -v count="$count" \
    -v download="$download" -v installed="$installed" 'BEGIN {
    printf "base system: %d packages; %s adds %d packages, %.1f MB to download, %.1f MB installed\n",
        base, deb, count, download / 1e6, installed * 1024 / 1e6 }'
