#!/usr/bin/env bash
# The .deb as a shop's PC gets it, by the README's section "Install on the
# shop's PC" as written. Its build commands run in a copy of the source in
# this test's own folder (through ccache when there is one); the package is
# checked: its files, its Depends (exactly the packages of what the
# programs link and load), lintian (no error, no warning beyond those the
# README justifies), and the programs unpacked with dpkg -x: --version
# without a display, a demo database, the panel telling a stand-in service
# manager that it is up and ticking, SIGTERM, exit code 0. Then, as root,
# the README's install snippets run in a throw-away root
# (package_throwaway_root.sh): install, settings, database, service,
# remove and purge, leaving nothing behind.
#
#   package_e2e.sh SOURCE_DIR VERSION NOTIFY_LISTENER [PACKAGE_DIR]
#
# The package, once checked and run unpacked, is copied to PACKAGE_DIR for
# the booted-system test (booted_system_e2e.sh); an earlier run's copy goes
# first, so that a package that fails its checks is never left there.
here=$(dirname "$(realpath "${BASH_SOURCE[0]}")")
source "$here/../support/e2e_common.sh"

source_dir=$(realpath "$1")
version=$2
listener=$(realpath "$3")
package_dir=${4:-}
[[ -z "$package_dir" ]] || rm -f -- "$package_dir"/painel_*.deb
readme="$source_dir/README.md"
need cmake cpack dpkg-deb dpkg-shlibdeps objdump ldconfig fc-match file lintian gzip

snippet() { "$source_dir/tools/readme-snippet.sh" "$1" "$readme"; }
snippets=(build-deps build install settings database check start remove purge)
for name in "${snippets[@]}"; do
    [[ -n "$(snippet "$name")" ]] || fail "README.md has no snippet marked package-test: $name"
    snippet "$name" >"$work/snippet.$name"
done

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
    # The first 64-bit entry, else the last of that name. awk reads to the
    # end: ldconfig must not be cut off (its SIGPIPE would fail the pipe).
    ldconfig -p | awk -v name="$1" '$1 == name && /x86-64|64bit|x32/ && !wide { wide = $NF }
                                     $1 == name { last = $NF }
                                     END { if (wide) print wide; else if (last) print last }'
}

# The source as a shop's IT person has it: the files of the checkout,
# without the developer's build folders.
mkdir "$work/src"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
        tar -C "$source_dir" --null --no-recursion --ignore-failed-read -T - -cf - 2>/dev/null |
        tar -C "$work/src" -xf - || fail "copying the source"
else
    tar -C "$source_dir" --exclude='./build*' --exclude=./demo-out -cf - . |
        tar -C "$work/src" -xf - || fail "copying the source"
fi

# The build, with exactly the README's commands. With ccache, paths below
# this test's folder count as relative ones, so that the next run, in
# another temporary folder, finds this one's objects.
build_env=()
cache_note="no compiler cache"
if command -v ccache >/dev/null 2>&1; then
    build_env=(CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR="$work")
    cache_note="through ccache"
fi
build_started=$SECONDS
(cd "$work/src" && env "${build_env[@]}" nice -n 10 bash -e "$work/snippet.build") >"$work/build.log" 2>&1 ||
    { tail -n 30 "$work/build.log"; fail "the README's build commands"; }
grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$work/src/build-release/CMakeCache.txt" ||
    fail "the README's build is not a Release build"
grep -q '^BUILD_TESTING:BOOL=OFF$' "$work/src/build-release/CMakeCache.txt" ||
    fail "the README's build builds the tests"
echo "built with the README's commands in $((SECONDS - build_started)) s ($cache_note)"

# Every header the build read, and every program it ran, comes from a
# package the README's build-deps command installs, from one of their
# dependencies, or from an essential package. A path no package has is left
# out here (dpkg -S fails on it); what is missing fails below.
read -ra build_deps <<<"$(sed -n 's/^apt-get install //p' "$work/snippet.build-deps")"
((${#build_deps[@]} > 0)) || fail "the build-deps snippet installs nothing"
{
    apt-cache depends --recurse --installed --no-recommends --no-suggests --no-conflicts \
        --no-breaks --no-replaces --no-enhances "${build_deps[@]}" 2>/dev/null |
        sed -n 's/^\([a-z0-9][^ :]*\).*/\1/p'
    dpkg-query -W -f='${Package} ${Essential}\n' | awk '$2 == "yes" { print $1 }'
} | sort -u >"$work/build-deps.closure" || true
{
    find "$work/src/build-release" -type f -name '*.o.d' -exec cat {} + | tr ' \\' '\n\n' | grep '^/usr/'
    for program in cmake cpack c++ file dpkg-shlibdeps pkg-config gzip; do
        realpath "$(command -v "$program")"
    done
} | sort -u | xargs -r dpkg -S 2>/dev/null | grep -v '^diversion ' | sed 's/: .*//; s/:[a-z0-9]*//g; s/, /\n/g' |
    sort -u >"$work/build.packages" || true
[[ -s "$work/build.packages" ]] || fail "no package is known for the build's headers and programs"
missing=$(comm -23 "$work/build.packages" "$work/build-deps.closure" | paste -sd' ')
[[ -z "$missing" ]] || fail "the build used packages the README's build-deps command does not install: $missing"
echo "build-deps: the README's ${#build_deps[@]} packages cover the build's" \
    "$(wc -l <"$work/build.packages") packages: $(paste -sd" " "$work/build.packages")"

arch=$(dpkg --print-architecture)
deb="$work/src/build-release/painel_${version}_${arch}.deb"
[[ -f "$deb" ]] || fail "no $deb: $(ls "$work/src/build-release")"
grep -q "build-release/painel_${version}_${arch}.deb" "$work/snippet.install" ||
    fail "the README installs another file than painel_${version}_${arch}.deb"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
[[ "$(dpkg-deb -f "$deb" Package)" == painel ]] || fail "package name $(dpkg-deb -f "$deb" Package)"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || fail "package version $(dpkg-deb -f "$deb" Version), not $version"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
address_form='^[^<>]+ <[^@ ]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}>$'
[[ "$maintainer" =~ $address_form && "$maintainer" != *localhost* ]] ||
    fail "the maintainer's address is not one in form: $maintainer"

root="$work/root"
dpkg -x "$deb" "$root" || fail "dpkg -x"
for file in usr/bin/painel usr/bin/painel-db usr/bin/painel-session \
    etc/painel/painel.conf.example usr/lib/systemd/system/painel.service \
    usr/lib/sysusers.d/painel.conf usr/share/painel/chime.wav \
    usr/share/doc/painel/copyright usr/share/doc/painel/changelog.gz \
    usr/share/man/man1/painel.1.gz usr/share/man/man1/painel-db.1.gz \
    usr/share/man/man1/painel-session.1.gz usr/share/man/man5/painel.conf.5.gz; do
    [[ -e "$root/$file" ]] || fail "the package has no /$file"
done
for program in painel painel-db painel-session; do
    [[ -x "$root/usr/bin/$program" ]] || fail "/usr/bin/$program is not executable"
done
for page in "$root"/usr/share/man/man*/*.gz "$root/usr/share/doc/painel/changelog.gz"; do
    # Compressed without a name or time inside (gzip -n), as Debian wants:
    # no flags, no modification time.
    [[ "$(od -An -tx1 -N8 "$page" | tr -d ' \n')" == 1f8b080000000000 ]] ||
        fail "$(basename "$page") carries a name or a time stamp"
    [[ "$page" == *changelog.gz ]] && continue
    # What man says is the finding, whatever its exit code.
    warnings=$(zcat "$page" | LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l -Tutf8 - 2>&1 >/dev/null) || true
    [[ -z "$warnings" ]] || fail "$(basename "$page"): $warnings"
done
changelog_version=$(zcat "$root/usr/share/doc/painel/changelog.gz" | sed -n '1s/^painel (\([^)]*\)).*/\1/p')
[[ "$changelog_version" == "$version" ]] || fail "the changelog's last version is $changelog_version"
zgrep -q "^ -- $maintainer  " "$root/usr/share/doc/painel/changelog.gz" ||
    fail "the changelog is not signed by the maintainer $maintainer"
head -n 1 "$root/usr/share/doc/painel/copyright" |
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "the copyright file is not in Debian's machine-readable format"
dpkg-deb -e "$deb" "$work/control" || fail "dpkg-deb -e"
grep -qx /etc/painel/painel.conf.example "$work/control/conffiles" ||
    fail "the example settings are no conffile"
for script in postinst prerm postrm; do
    [[ -x "$work/control/$script" ]] || fail "the package has no $script"
done

# Depends: exactly the packages of the libraries the programs link, of the
# client library and engine they load by name, of the Wayland platform
# plugin, and of the fonts the panel's fonts map to. What no package has is
# said on stderr, and fails below.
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
} 2>"$work/expected.err" | sort -u >"$work/expected" || true
[[ -s "$work/expected.err" ]] && fail "$(cat "$work/expected.err")"
dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g' | sed '/^$/d' |
    sort -u >"$work/declared"
if ! diff "$work/expected" "$work/declared" >"$work/depends.diff"; then
    fail "Depends differ from what the programs need (< needed, > declared):
$(cat "$work/depends.diff")"
fi
echo "Depends: $(paste -sd' ' "$work/declared")"

# lintian: no error, and no warning but those the README justifies.
lintian_started=$SECONDS
code=0
lintian --fail-on error --display-info "$deb" >"$work/lintian.out" 2>&1 || code=$?
grep -v '^running with root privileges' "$work/lintian.out" | sed 's/^/lintian: /' || true
((code == 0)) || fail "lintian found errors (exit code $code)"
justified_warnings=(possibly-insecure-handling-of-tmp-files-in-maintainer-script)
while read -r tag; do
    [[ " ${justified_warnings[*]} " == *" $tag "* ]] || fail "lintian warns $tag, which the README does not justify"
    grep -q -- "$tag" "$readme" || fail "the README does not justify lintian's $tag"
done < <(sed -n 's/^W: painel: \([a-z0-9-]*\).*/\1/p' "$work/lintian.out" | sort -u)
echo "lintian: no error; warnings: $(grep -c '^W:' "$work/lintian.out"), each one justified" \
    "($((SECONDS - lintian_started)) s)"

# The unpacked programs.
unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY NOTIFY_SOCKET
for program in painel painel-db; do
    # No display and no settings: the version comes before either is needed.
    code=0
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb PAINEL_CONFIG=/nonexistent \
        "$root/usr/bin/$program" --version 2>&1) || code=$?
    [[ $code -eq 0 && "$out" == "$program $version" ]] ||
        fail "$program --version: exit code $code, printed: $out"
done
echo "--version: painel $version and painel-db $version, without a display"

export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA PAINEL_DATABASE="$work/demo.fdb"
write_settings "$PAINEL_CONFIG"
cd "$work"
"$root/usr/bin/painel-db" demo "$PAINEL_DATABASE" >"$work/demo.log" 2>&1 ||
    fail "the unpacked painel-db demo: $(cat "$work/demo.log")"

start_listener "$listener" "$work/notify" "$work/notified"
NOTIFY_SOCKET="$work/notify" QT_QPA_PLATFORM=offscreen "$root/usr/bin/painel" 2>"$work/panel.err" &
panel=$!
track "$panel"
wait_ready "$work/notified" "$panel" ||
    fail "no READY=1, then WATCHDOG=1, from the unpacked panel (got: $(paste -sd' ' "$work/notified");" \
        "stderr: $(cat "$work/panel.err"))"
# One that has ended already is found out by its exit code.
kill -TERM "$panel" || true
wait_gone "$panel" 200 || fail "SIGTERM did not end the unpacked panel within 20 s"
reap "$panel"
[[ $code -eq 0 ]] || fail "the unpacked panel ended with exit code $code: $(cat "$work/panel.err")"
# Its one line at start, and nothing else.
start_line="painel: version $version; database $PAINEL_DATABASE (embedded, user SYSDBA);"
start_line+=" settings $PAINEL_CONFIG; modes: ticket refresh"
[[ "$(cat "$work/panel.err")" == "$start_line" ]] ||
    fail "the unpacked panel wrote to stderr other than its start line: $(cat "$work/panel.err")"
grep -qx "STATUS=showing demo.fdb" "$work/notified" ||
    fail "no STATUS=showing demo.fdb (got: $(paste -sd' ' "$work/notified"))"
stop_process "$listener_pid"
echo "unpacked panel: ready, $(grep -cx WATCHDOG=1 "$work/notified") heartbeats, SIGTERM, exit code 0"
unset PAINEL_CONFIG PAINEL_USER PAINEL_DATABASE

if [[ -n "$package_dir" ]]; then
    mkdir -p "$package_dir"
    cp -- "$deb" "$package_dir/"
fi

# The install itself, in a throw-away root.
((EUID == 0)) || skip "installing the package in a throw-away root needs root (the checks above passed)"
unshare -m -p -f --propagation private true 2>/dev/null ||
    skip "no mount and process id namespaces (unshare -m -p) for the throw-away root"
grep -qw overlay /proc/filesystems || skip "no overlay file system for the throw-away root"
cp "$listener" "$work/notify_listener"
cp "$here/../support/e2e_common.sh" "$here/package_throwaway_root.sh" "$work/"
chmod 755 "$work"
throwaway_started=$SECONDS
unshare -m -p -f --propagation private bash "$work/package_throwaway_root.sh" "$work" ||
    fail "the README's install section in a throw-away root"
echo "throw-away root: installed, run, removed and purged by the README's snippets" \
    "in $((SECONDS - throwaway_started)) s"
exit 0
