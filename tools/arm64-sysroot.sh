#!/usr/bin/env bash
# Makes an arm64 root of Debian 12's packages for the cross build
# (tools/arm64-toolchain.cmake) and for running its programs under
# qemu-aarch64: the libraries and headers the panel is built against, the
# Firebird client with its embedded engine, GoogleTest for the tests, and
# the fonts the panel draws with.
#
#   tools/arm64-sysroot.sh SYSROOT          (e.g. build-arm64/sysroot)
#
# The packages are only unpacked (mmdebstrap's extract variant): no
# maintainer script runs, so nothing arm64 is executed and no emulator is
# registered with the kernel; the machine's own dpkg is never told about
# arm64. A root that is already complete is left as it is.
#
# dpkg-shlibdeps finds which package holds a library through a dpkg
# database. The root's own cannot serve (nothing was installed), so this
# writes one for the build beside it, in SYSROOT/var/lib/painel-shlibdeps:
# each package's control fields, its symbols and shlibs files, and its file
# list with paths as they lie on this machine (below SYSROOT). The
# package's cross build points dpkg-shlibdeps there (deploy/).
set -euo pipefail

packages=(
    libc6-dev libstdc++-12-dev
    qt6-base-dev libgl-dev
    libjpeg62-turbo-dev libasound2-dev libespeak-ng-dev
    firebird-dev libfbclient2 firebird3.0-common firebird3.0-server-core
    libgtest-dev libgmock-dev
    fonts-comic-neue fonts-liberation fonts-dejavu-core
)
mirror=${PAINEL_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security_mirror=${PAINEL_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}

# Called by mmdebstrap once the packages are unpacked, with the root and
# its downloaded packages: writes the database dpkg-shlibdeps reads.
register() {
    local root=$1 admin=$1/var/lib/painel-shlibdeps
    rm -rf -- "$admin"
    mkdir -p "$admin/info" "$admin/updates"
    printf 'amd64\narm64\n' >"$admin/arch"
    # The layout where a package of several architectures names its files
    # "package:architecture.*".
    echo 1 >"$admin/info/format"
    : >"$admin/status"
    local deb control name
    control=$(mktemp -d)
    for deb in "$root"/var/cache/apt/archives/*.deb; do
        rm -rf -- "$control" && mkdir "$control"
        dpkg-deb --control "$deb" "$control"
        name=$(dpkg-deb --field "$deb" Package)
        if [[ "$(dpkg-deb --field "$deb" Multi-Arch)" == same ]]; then
            name+=":$(dpkg-deb --field "$deb" Architecture)"
        fi
        { sed '/^$/d' "$control/control"; echo 'Status: install ok installed'; echo; } \
            >>"$admin/status"
        # Bookworm's packages still ship /lib/...: list both spellings, as
        # the merged /usr of the root makes them one file.
        dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' |
            awk -v root="$root" '{ print root $0 }
                /^\/(lib|lib64|bin|sbin)\// { print root "/usr" $0 }' >"$admin/info/$name.list"
        for file in symbols shlibs; do
            if [[ -f "$control/$file" ]]; then cp "$control/$file" "$admin/info/$name.$file"; fi
        done
    done
    rm -rf -- "$control"
}

if [[ "${1:-}" == --register ]]; then
    register "$2"
    exit 0
fi

root=${1:?usage: tools/arm64-sysroot.sh SYSROOT}
if [[ -f "$root/.complete" ]]; then
    echo "$root is complete."
    exit 0
fi
for tool in mmdebstrap aarch64-linux-gnu-g++; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "error: $tool not found (tools/install-deps.sh arm64 installs it)." >&2
        exit 1
    fi
done
rm -rf -- "$root"
mkdir -p "$(dirname "$root")"
root=$(realpath -m "$root")
self=$(realpath "${BASH_SOURCE[0]}")
include=$(
    IFS=,
    echo "${packages[*]}"
)
mmdebstrap --variant=extract --architectures=arm64 --include="$include" \
    --extract-hook="\"$self\" --register \"\$1\"" \
    bookworm "$root" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb $security_mirror bookworm-security main"
# What fontconfig-config's maintainer script sets up by default (slight
# hinting, no bitmap fonts), which unpacking does not run: text is drawn
# as on an installed system.
for setting in 10-hinting-slight.conf 70-no-bitmaps.conf; do
    ln -sfn "../../../usr/share/fontconfig/conf.avail/$setting" "$root/etc/fonts/conf.d/$setting"
done
touch "$root/.complete"
