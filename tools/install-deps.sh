#!/usr/bin/env bash
# Installs the Debian packages painel needs, only those that are missing, so
# that a second run costs a few dpkg-query calls and nothing else.
#
#   tools/install-deps.sh [demo|tests|all|arm64]     (default: all)
#
# "demo" is what ./demo needs: the build tools, the Firebird client with its
# embedded engine, and a virtual X server for machines without a display.
# "tests" adds the Firebird server and the tools the tests use for fixtures.
# "arm64" is what the arm64 package and its check need on top of "tests"
# (tools/arm64-sysroot.sh, tools/arm64-check.sh).
set -euo pipefail

# One list per purpose; add a package to the list of the script that needs it.
build_packages=(
  build-essential cmake pkg-config g++ file
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libasound2-dev libespeak-ng-dev  # the call: ALSA output, speech
  libgtest-dev libgmock-dev
  libjpeg62-turbo-dev
  fonts-comic-neue fonts-liberation
)
# The client library, plus the embedded engine (libEngine12.so lives in the
# server core package) for databases opened by local path.
firebird_client_packages=(
  firebird-dev libfbclient2 firebird3.0-common firebird3.0-server-core
)
display_packages=(
  xvfb xauth x11-utils imagemagick
)
# The server binary the tests run an instance of (tools/test-firebird-server.sh),
# isql-fb that makes its security database, the tools the tests drive, and
# clang for the decoders' fuzz run. The kiosk test runs the panel under cage
# (wlroots' headless back-end; Debian's cage does not start without Xwayland)
# on Qt's Wayland plugin, screenshots it with grim, and reads the X server's
# screen saver settings with xset; its X11 variant starts Xvfb through xinit.
# The package test checks the .deb with lintian; python3 runs the chime's
# generator. The network faults' test drops the panel's packets with
# nftables in a network namespace of its own, brought up with ip. The
# booted-system test makes a Debian root with debootstrap and boots it with
# systemd-nspawn (systemd-container, which brings systemd and with it the
# systemd-tmpfiles that the lock folders' cleanup test runs; installing it
# starts no service manager).
test_packages=(
  firebird3.0-server firebird3.0-utils xdotool procps lintian python3
  clang-16 libclang-rt-16-dev clang-format-14  # the fuzz build; the format check
  cage xwayland grim qt6-wayland x11-xserver-utils xinit
  libqt6sql6-ibase  # Qt's own Firebird driver, bench/run's peer
  nftables iproute2
  debootstrap systemd-container
)
# The arm64 package's cross build and the check of its programs: Debian's
# cross compiler for arm64, mmdebstrap, which unpacks Debian's arm64
# packages into a root in the build folder (no arm64 is added to this
# machine's dpkg), and qemu-user's qemu-aarch64, which runs arm64 programs
# in user mode. Only qemu-user, not qemu-user-static or qemu-user-binfmt:
# nothing is registered with the kernel's binfmt_misc, the check calls
# qemu-aarch64 by name.
arm64_packages=(
  crossbuild-essential-arm64 mmdebstrap qemu-user
)

purpose=${1:-all}
case "$purpose" in
  demo)      wanted=("${build_packages[@]}" "${firebird_client_packages[@]}" "${display_packages[@]}") ;;
  tests|all) wanted=("${build_packages[@]}" "${firebird_client_packages[@]}" "${display_packages[@]}" "${test_packages[@]}") ;;
  arm64)     wanted=("${build_packages[@]}" "${firebird_client_packages[@]}" "${display_packages[@]}" "${test_packages[@]}"
                     "${arm64_packages[@]}") ;;
  *) echo "usage: $0 [demo|tests|all|arm64]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)
  if [[ "$status" != "install ok installed" ]]; then
    missing+=("$pkg")
  fi
done

if ((${#missing[@]} == 0)); then
  echo "All ${#wanted[@]} required packages are installed."
  exit 0
fi

echo "Installing missing packages: ${missing[*]}"
if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null 2>&1; then
  as_root=(sudo)
else
  echo "error: packages are missing and this is neither root nor has sudo: ${missing[*]}" >&2
  exit 1
fi

# Non-interactive: the Firebird server package would otherwise ask for a SYSDBA
# password for the system's server (the tests never use that one).
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q \
  --no-install-recommends "${missing[@]}" </dev/null
