#!/usr/bin/env bash
# The .deb as a shop's PC gets it: made by CPack from this build, its files
# and Depends checked (Depends exactly the packages of what the programs
# link and load), unpacked into a scratch root with dpkg -x, and the
# unpacked programs run: --version without a display, a demo database made
# by the unpacked painel-db, and the unpacked panel on it (offscreen)
# telling a stand-in service manager that it is up and ticking, then
# stopped by SIGTERM with exit code 0 and nothing on stderr.
#
#   package_e2e.sh BUILD_DIR VERSION NOTIFY_LISTENER
set -u
build=$(realpath "$1")
version=$2
listener=$(realpath "$3")
for need in cpack dpkg-deb dpkg-shlibdeps objdump ldconfig fc-match; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 77; }
done

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

# The package of a file, by the paths dpkg may know it under (/lib and
# /usr/lib are one folder on a merged system, dpkg knows one of them).
package_of() {
    local file=$1 candidate
    for candidate in "$file" "$(realpath "$file")"; do
        for path in "$candidate" "${candidate#/usr}" "/usr$candidate"; do
            local owner
            owner=$(dpkg -S "$path" 2>/dev/null | head -n 1) || continue
            [[ -n "$owner" ]] && { echo "${owner%%:*}"; return 0; }
        done
    done
    echo "no package has $file" >&2
    return 1
}
library_path() {  # soname -> the file the dynamic loader takes
    ldconfig -p | awk -v name="$1" '$1 == name && /x86-64|64bit|x32/ { print $NF; exit }
                                     $1 == name { first = $NF } END { if (first) print first }' | head -n 1
}

# The package.
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack"; }
arch=$(dpkg --print-architecture)
deb="$work/pkg/painel_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no $deb: $(ls "$work/pkg")"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
[[ "$(dpkg-deb -f "$deb" Package)" == painel ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x"
for file in usr/bin/painel usr/bin/painel-db usr/bin/painel-session \
    etc/painel/painel.conf.example usr/lib/systemd/system/painel.service \
    usr/lib/sysusers.d/painel.conf; do
    [[ -e "$root/$file" ]] || fail "the package has no /$file"
done
for program in painel painel-db painel-session; do
    [[ -x "$root/usr/bin/$program" ]] || fail "/usr/bin/$program is not executable"
done
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e"
grep -qx /etc/painel/painel.conf.example "$work/control/conffiles" ||
    fail "the example settings are no conffile"

# Depends: exactly the packages of the libraries the programs link, of the
# client library and engine they load by name, of the Wayland platform
# plugin, and of the fonts the panel's fonts map to.
{
    for program in painel painel-db; do
        objdump -p "$root/usr/bin/$program" | awk '$1 == "NEEDED" { print $2 }'
    done | sort -u | while read -r soname; do
        path=$(library_path "$soname")
        [[ -n "$path" ]] || { echo "no library $soname" >&2; continue; }
        package_of "$path"
    done
    package_of "$(library_path libfbclient.so.2)"
    engine=$(find /usr/lib -name libEngine12.so -path '*firebird*' 2>/dev/null | head -n 1)
    [[ -n "$engine" ]] && package_of "$engine"
    qt_plugins=$(dirname "$(realpath "$(library_path libQt6Gui.so.6)")")/qt6/plugins
    package_of "$qt_plugins/platforms/libqwayland-generic.so"
    package_of "$qt_plugins/platforms/libqxcb.so"
    package_of "$(fc-match -f '%{file}' 'Comic Neue')"
    package_of "$(fc-match -f '%{file}' 'Liberation Sans')"
} 2>"$work/expected.err" | sort -u >"$work/expected"
[[ -s "$work/expected.err" ]] && fail "$(cat "$work/expected.err")"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d' |
    sort -u >"$work/declared"
if ! diff "$work/expected" "$work/declared" >"$work/depends.diff"; then
    fail "Depends differ from what the programs need (< needed, > declared):
$(cat "$work/depends.diff")"
fi
echo "Depends: $(paste -sd' ' "$work/declared")"

# The unpacked programs.
unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY NOTIFY_SOCKET
for program in painel painel-db; do
    # No display and no settings: the version comes before either is needed.
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb PAINEL_CONFIG=/nonexistent \
        "$root/usr/bin/$program" --version 2>&1)
    code=$?
    [[ $code -eq 0 && "$out" == "$program $version" ]] ||
        fail "$program --version: exit code $code, printed: $out"
done
echo "--version: painel $version and painel-db $version, without a display"

export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA PAINEL_DATABASE="$work/demo.fdb"
: >"$PAINEL_CONFIG"
chmod 600 "$PAINEL_CONFIG"
cd "$work" || exit 1
"$root/usr/bin/painel-db" demo "$PAINEL_DATABASE" >"$work/demo.log" 2>&1 ||
    fail "the unpacked painel-db demo: $(cat "$work/demo.log")"

start_listener "$listener" "$work/notify" "$work/notified"
NOTIFY_SOCKET="$work/notify" QT_QPA_PLATFORM=offscreen "$root/usr/bin/painel" 2>"$work/panel.err" &
panel=$!
started+=("$panel")
wait_ready "$work/notified" "$panel" ||
    fail "no READY=1, then WATCHDOG=1, from the unpacked panel (got: $(paste -sd' ' "$work/notified");" \
        "stderr: $(cat "$work/panel.err"))"
kill -TERM "$panel"
wait_gone "$panel" 200 || fail "SIGTERM did not end the unpacked panel within 20 s"
wait "$panel"
code=$?
[[ $code -eq 0 ]] || fail "the unpacked panel ended with exit code $code: $(cat "$work/panel.err")"
# Its one line at start, and nothing else.
start_line="painel: version $version; database $PAINEL_DATABASE (embedded, user SYSDBA);"
start_line+=" settings $PAINEL_CONFIG; modes: ticket refresh"
[[ "$(cat "$work/panel.err")" == "$start_line" ]] ||
    fail "the unpacked panel wrote to stderr other than its start line: $(cat "$work/panel.err")"
grep -qx "STATUS=showing demo.fdb" "$work/notified" ||
    fail "no STATUS=showing demo.fdb (got: $(paste -sd' ' "$work/notified"))"
echo "unpacked panel: ready, $(grep -cx WATCHDOG=1 "$work/notified") heartbeats, SIGTERM, exit code 0"
exit 0
