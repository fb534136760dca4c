#!/usr/bin/env bash
# The Debian 12 root that booted_system_e2e.sh boots: debootstrap's minimal
# variant with systemd, its init and dbus, as a new user's PC would start,
# plus the packages the .deb depends on and recommends, installed the way
# `apt-get install ./painel_*.deb` installs them (with their own
# recommendations), so that each run of the booted-system test installs
# only the package itself. Made once per build folder and kept there: a
# second run with the same list of packages costs nothing. Its downloads
# come from Debian's archive; without it, or without root, it is skipped.
#
#   booted_root.sh CACHE_DIR CPACK_CONFIG PROGRAM...
#
# The packages: the Depends and Recommends that CPACK_CONFIG (the build's
# CPackConfig.cmake) names, and those of the libraries the PROGRAMs link
# (what dpkg-shlibdeps adds to Depends), as this machine has them.
#
# The root is CACHE_DIR/debian12; CACHE_DIR/debian12.made says how it was
# made, and is written once it is complete.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

cache=$1
cpack_config=$2
shift 2
packages=()
for field in DEPENDS RECOMMENDS; do
    list=$(sed -n "s/^set(CPACK_DEBIAN_PACKAGE_$field \"\\(.*\\)\")\$/\\1/p" "$cpack_config")
    [[ -n "$list" ]] || fail "$cpack_config sets no CPACK_DEBIAN_PACKAGE_$field"
    read -ra names <<<"$(sed 's/([^)]*)//g; s/,/ /g' <<<"$list")"
    packages+=("${names[@]}")
done
libraries=()
for program; do
    ldd "$program" >"$work/ldd" 2>&1 || fail "ldd $program: $(cat "$work/ldd")"
    mapfile -t -O "${#libraries[@]}" libraries < <(awk '$2 == "=>" && $3 ~ /^\// { print $3 }' "$work/ldd" |
        xargs -r realpath)
done
# One dpkg -S for all (it is slow), by both names a file may have on a
# merged /usr.
candidates=()
for library in "${libraries[@]}"; do
    candidates+=("$library" "${library#/usr}")
done
((${#candidates[@]} == 0)) || dpkg -S "${candidates[@]}" >"$work/owners" 2>/dev/null || true
for library in "${libraries[@]}"; do
    owner=$(awk -F': ' -v a="$library" -v b="${library#/usr}" '$2 == a || $2 == b { print $1; exit }' \
        "$work/owners")
    [[ -n "$owner" ]] || fail "no package has $library"
    packages+=("${owner%%:*}")
done
read -ra packages <<<"$(printf '%s\n' "${packages[@]}" | sort -u | paste -sd' ')"
mirror=${PAINEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
((EUID == 0)) || skip "making a Debian root with debootstrap needs root"
need debootstrap systemd-nspawn

root="$cache/debian12"
stamp="$cache/debian12.made"
wanted="debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm $mirror; apt-get install ${packages[*]}"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$wanted" ]]; then
    echo "the Debian 12 root in $root is there already: $(cat "$stamp")"
    exit 0
fi

host=${mirror#*://}
host=${host%%/*}
getent hosts "$host" >/dev/null || skip "Debian's archive ($host) cannot be reached from here"

mkdir -p "$cache"
new="$cache/debian12.new"
rm -rf -- "$stamp" "$root" "$new"
started_at=$SECONDS
debootstrap --variant=minbase --include=systemd,systemd-sysv,dbus bookworm "$new" "$mirror" \
    >"$work/debootstrap.log" 2>&1 || {
    tail -n 20 "$work/debootstrap.log"
    fail "debootstrap could not make the root"
}
echo "debootstrap: $((SECONDS - started_at)) s"
# A root that is thrown away with the build folder: dpkg need not wait for
# each file to reach the disk.
echo force-unsafe-io >"$new/etc/dpkg/dpkg.cfg.d/painel-test-unsafe-io"

started_at=$SECONDS
code=0
systemd-nspawn -q -D "$new" --register=no --keep-unit -M "painel-root-$$" --pipe \
    /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 \
    bash -ec 'apt-get update -q; apt-get install -y -q "$@"; apt-get clean' install-packages "${packages[@]}" \
    </dev/null >"$work/packages.log" 2>&1 || code=$?
if ((code != 0)); then
    tail -n 20 "$work/packages.log"
    fail "the packages could not be installed in the root (exit code $code)"
fi
echo "packages: $(grep -c '^Setting up ' "$work/packages.log") installed in $((SECONDS - started_at)) s"
mv -- "$new" "$root"
echo "$wanted" >"$stamp"
echo "the Debian 12 root is $root ($(du -sh "$root" | cut -f1))"
exit 0
