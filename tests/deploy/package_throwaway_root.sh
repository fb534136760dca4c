#!/usr/bin/env bash
# The README's install section, word for word, in a throw-away root; run by
# package_e2e.sh, as root, in mount and process id namespaces of its own
# (unshare -m -p -f).
#
#   package_throwaway_root.sh WORK             set the root up, run the steps
#                                              in it, compare what is left
#   package_throwaway_root.sh --inside WORK    the steps, inside the root
#
# The root is an overlay whose lower layer is the machine's own / and whose
# changes go to a tmpfs, with the machine's /sys and /dev, the namespace's
# /proc, a fresh /tmp and /run (as after a boot), and WORK (the package,
# the README's snippets, the source the README's commands run in) at the
# same path. Only
# this namespace sees it: nothing on the machine changes. In it, as root:
# apt-get installs the package, the settings are written, the database is
# made as the service's account, painel --check and systemctl enable run,
# then the unit's own command runs the panel under cage as the account as
# the service manager would (no service manager runs in there), then
# apt-get remove (the service stopped and disabled; settings, account and
# database kept) and apt-get purge. The overlay's changes must then hold
# nothing beyond the records apt, dpkg and the account tools keep.
#
# package_e2e.sh copies the shared helpers beside this script, in WORK.
# shellcheck source=../support/e2e_common.sh
source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

inside() {
    local base=$1
    cd "$base/src" || fail "no source folder"
    # Packages already installed are left as they are, whatever newer
    # version apt's lists may know: the machine has every package the
    # README's commands need, and no network is used.
    printf 'APT::Get::Upgrade "false";\n' >"$base/apt.conf"
    export APT_CONFIG="$base/apt.conf"

    # A snippet of the README as written, in a shell that stops at the
    # first failing command; its output goes to WORK/NAME.log.
    run_snippet() {  # name
        echo "+ $(paste -sd';' "$base/snippet.$1")"
        bash -e "$base/snippet.$1" >"$base/$1.log" 2>&1 ||
            fail "the README's $1 snippet failed: $(tail -n 15 "$base/$1.log")"
    }

    # The build's packages are all there already, so it installs nothing.
    run_snippet build-deps </dev/null
    grep -q '^0 upgraded, 0 newly installed' "$base/build-deps.log" ||
        fail "the build-deps snippet changed packages: $(grep -E 'upgraded|installed' "$base/build-deps.log")"

    # Only the package itself: apt asks nothing when no other package
    # comes with it (stdin is closed, so a question would fail the step).
    run_snippet install </dev/null
    [[ "$(dpkg-query -W -f='${Status}' painel)" == "install ok installed" ]] || fail "painel is not installed"
    getent passwd painel >/dev/null || fail "the package made no account painel"
    grep -qw audio <<<"$(id -nG painel)" || fail "the account painel is not in the audio group"
    [[ "$(stat -c '%U:%G %a' /var/lib/painel)" == "painel:painel 750" ]] ||
        fail "/var/lib/painel is $(stat -c '%U:%G %a' /var/lib/painel)"
    [[ -z "$(find /etc/systemd/system -name painel.service)" ]] || fail "installing enabled the service"

    # The settings: "editor" here writes what the README tells to set: the
    # database (the example's path), a password, and the kiosk's modes.
    editor() {
        sed -i -e 's|^;password = .*|password = "segredo-de-teste"|' -e 's|^;fit = true$|fit = true|' \
            -e 's|^;unattended = true$|unattended = true|' "$1"
    }
    export -f editor
    run_snippet settings </dev/null
    local settings=/etc/painel/painel.conf
    [[ "$(stat -c '%U:%G %a' "$settings")" == "root:painel 640" ]] ||
        fail "$settings is $(stat -c '%U:%G %a' "$settings")"
    for line in 'path = /var/lib/painel/painel.fdb' 'password = "segredo-de-teste"' 'fit = true' \
        'unattended = true'; do
        grep -qx "$line" "$settings" || fail "the settings lack: $line"
    done

    run_snippet database </dev/null
    [[ "$(stat -c %U /var/lib/painel/painel.fdb 2>/dev/null)" == painel ]] ||
        fail "the database is not the account's: $(ls -l /var/lib/painel)"

    # Until the panel has --check (another change brings it), the check
    # line cannot run as written.
    if grep -qa -- --check /usr/bin/painel; then
        run_snippet check </dev/null
        [[ "$(tail -n 1 "$base/check.log")" == OK ]] || fail "painel --check said: $(cat "$base/check.log")"
    else
        echo "NOTE: this panel has no --check yet; the README's check line was not run"
    fi

    # No service manager runs in here, and systemctl's --now needs one: it
    # is left out, the real systemctl enables the service (makes the link),
    # and the start is the unit's command, run below as the manager would.
    systemctl() {
        local arguments=()
        for argument in "$@"; do
            [[ "$argument" == --now ]] || arguments+=("$argument")
        done
        command systemctl "${arguments[@]}"
    }
    export -f systemctl
    run_snippet start </dev/null
    unset -f systemctl
    local wants=/etc/systemd/system/graphical.target.wants/painel.service
    [[ -L "$wants" ]] || fail "systemctl enable made no $wants"

    run_unit
    sleep 0.5
    [[ -z "$(pgrep -u painel)" ]] || fail "processes of painel still run: $(pgrep -a -u painel)"

    # apt asks before it removes anything; the answer is yes.
    run_snippet remove < <(yes)
    [[ "$(dpkg-query -W -f='${Status}' painel)" == "deinstall ok config-files" ]] ||
        fail "after remove, painel is $(dpkg-query -W -f='${Status}' painel)"
    [[ ! -e /usr/bin/painel && ! -e /usr/lib/systemd/system/painel.service ]] ||
        fail "remove left the programs or the unit"
    [[ -z "$(find /etc/systemd/system -name 'painel.service*')" ]] ||
        fail "remove left the service enabled: $(find /etc/systemd/system -name 'painel.service*')"
    getent passwd painel >/dev/null || fail "remove took the account, which purge is for"
    [[ -f /etc/painel/painel.conf && -f /var/lib/painel/painel.fdb ]] ||
        fail "remove took the settings or the database, which purge is for"

    run_snippet purge < <(yes)
    dpkg-query -W -f='${Status}' painel >/dev/null 2>&1 &&
        fail "after purge, dpkg still knows painel: $(dpkg-query -W -f='${Status}' painel)"
    getent passwd painel >/dev/null && fail "purge left the account painel"
    getent group painel >/dev/null && fail "purge left the group painel"
    for left in /etc/painel /var/lib/painel /tmp/painel-*; do
        [[ -e "$left" ]] && fail "purge left $left"
    done
    exit 0
}

# The unit's ExecStart as the service manager runs it: as the account, in
# the state folder, with the runtime folders, the account's environment and
# a stand-in for the manager's socket; cage on wlroots' headless back-end.
# Then the stop (SIGTERM to the panel only) and ExecStopPost.
run_unit() {
    local unit=/usr/lib/systemd/system/painel.service
    [[ -f "$unit" ]] || fail "no $unit"
    local exec_start exec_stop_post user
    exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
    exec_stop_post=$(sed -n 's/^ExecStopPost=[-+!@:]*//p' "$unit")
    user=$(sed -n 's/^User=//p' "$unit")
    [[ "$user" == painel && "$(sed -n 's/^WorkingDirectory=//p' "$unit")" == "%S/painel" ]] ||
        fail "the unit runs as $user, not painel in /var/lib/painel"
    local uid
    uid=$(id -u painel)
    install -d -o painel -g painel -m 0700 /run/painel "/run/user/$uid"
    install -d -m 1777 /tmp/.X11-unix
    install -d -o painel -g painel -m 0755 "$base/service-notify"
    local as_painel=(setpriv --reuid=painel --regid=painel --init-groups)
    start_listener "$base/notify_listener" "$base/service-notify/socket" "$base/service-notified" "${as_painel[@]}"
    local environment=(PATH=/usr/local/bin:/usr/bin:/bin HOME=/var/lib/painel USER=painel LOGNAME=painel
        SHELL=/usr/sbin/nologin LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid"
        RUNTIME_DIRECTORY=/run/painel STATE_DIRECTORY=/var/lib/painel)
    read -ra start_command <<<"$exec_start"
    read -ra stop_post_command <<<"$exec_stop_post"
    (cd /var/lib/painel && exec env -i "${environment[@]}" NOTIFY_SOCKET="$base/service-notify/socket" \
        WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        "${as_painel[@]}" "${start_command[@]}") >"$base/service.log" 2>&1 &
    local main=$!
    track "$main"
    wait_ready "$base/service-notified" "$main" ||
        fail "no READY=1, then WATCHDOG=1, from the installed service's command (got:" \
            "$(paste -sd' ' "$base/service-notified")); output: $(grep -v 'Basic output test' "$base/service.log" | tail -n 8)"
    [[ "$(readlink "/proc/$main/exe")" == /usr/bin/painel ]] || fail "the main process is not /usr/bin/painel"
    awk -v main="$main" '$1 != main { bad = 1 } END { exit bad }' "$base/service-notify/socket.senders" ||
        fail "notifications from another process than the panel: $(cat "$base/service-notify/socket.senders")"
    # One that has ended already is found out by its exit code.
    kill -TERM "$main" || true
    wait_gone "$main" 200 || fail "SIGTERM did not end the installed panel within 20 s"
    reap "$main"
    [[ $code -eq 0 ]] || fail "the installed panel ended with $code: $(tail -n 5 "$base/service.log")"
    (exec env -i "${environment[@]}" "${as_painel[@]}" "${stop_post_command[@]}") ||
        fail "ExecStopPost ended with $?"
    stop_process "$listener_pid"
    # What the service manager removes when the service has stopped.
    rm -rf /run/painel "/run/user/$uid" "$base/service-notify"
    echo "the unit's command as painel under cage: READY=1 and" \
        "$(grep -cx WATCHDOG=1 "$base/service-notified") heartbeats from the panel, SIGTERM, exit code 0"
}

if [[ "${1:-}" == --inside ]]; then
    inside "$2"
fi

# The folder package_e2e.sh made; this script's own scratch folder is not used.
base=$1
overlay="$base/overlay"
mkdir -p "$overlay"
mount -t tmpfs -o mode=0700 painel-throwaway "$overlay" || fail "cannot mount a tmpfs"
mkdir "$overlay/upper" "$overlay/work" "$overlay/root"
root="$overlay/root"
mount -t overlay painel-throwaway -o "lowerdir=/,upperdir=$overlay/upper,workdir=$overlay/work" "$root" ||
    fail "cannot mount an overlay over /"
# The process ids are this namespace's own (unshare -p): this script is
# their first process, which collects what the service's processes leave
# (as the service manager would), and only they are seen in /proc.
mount -t proc painel-throwaway-proc "$root/proc" || fail "cannot mount /proc"
for api in sys dev; do
    mount --rbind "/$api" "$root/$api" && mount --make-rslave "$root/$api" || fail "cannot bind /$api"
done
mount -t tmpfs -o mode=1777 painel-throwaway-tmp "$root/tmp" && mount -t tmpfs -o mode=0755 painel-throwaway-run "$root/run" ||
    fail "cannot mount /tmp and /run"
mkdir -p "$root$base"
mount --bind "$base" "$root$base" || fail "cannot bind $base"

code=0
chroot "$root" /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb bash "$base/package_throwaway_root.sh" --inside "$base" || code=$?
((code == 0)) || fail "the steps in the throw-away root ended with exit code $code"

# What the overlay holds now is what the install, the run, the remove and
# the purge changed on the machine. A copy of a file or folder that is the
# same as the machine's is no change. What may differ, and why:
# - apt's and dpkg's logs, state and caches: they record what was done
#   (history, term and dpkg logs; the package lists' cache; the -old copies
#   of dpkg's databases, which hold the state before the last change);
# - the account tools' backup copies (/etc/passwd- and the like), which
#   hold the account database as it was before the last change;
# - man-db's index, brought up to date by its trigger for the manual pages
#   that came and went.
allowed='^/var/log/(apt/(history|term|eipp)\.log(\.xz)?|dpkg\.log|alternatives\.log)$'
allowed+='|^/var/cache/apt/(src)?pkgcache\.bin$|^/var/lib/apt/extended_states$'
allowed+='|^/var/lib/dpkg/(status|available|diversions|statoverride)-old$|^/var/lib/dpkg/triggers/'
allowed+='|^/var/cache/debconf/[a-z]+\.dat(-old)?$'
allowed+='|^/etc/(passwd|group|shadow|gshadow)-$'
allowed+='|^/var/cache/man/'
left=()
kept=()
while IFS= read -r -d '' entry; do
    path=${entry#"$overlay/upper"}
    if [[ "$path" =~ $allowed ]]; then
        [[ -d "$entry" && ! -L "$entry" ]] || kept+=("$path")
        continue
    fi
    if [[ -c "$entry" && "$(stat -c '%t:%T' "$entry")" == 0:0 ]]; then
        left+=("removed $path")
    elif [[ -L "$entry" ]]; then
        [[ -L "$path" && "$(readlink "$entry")" == "$(readlink "$path")" ]] || left+=("link $path")
    elif [[ -d "$entry" ]]; then
        [[ -d "$path" && ! -L "$path" &&
            "$(stat -c '%u:%g %a' "$entry")" == "$(stat -c '%u:%g %a' "$path")" ]] || left+=("folder $path")
    elif [[ -f "$entry" ]]; then
        [[ -f "$path" && ! -L "$path" && "$(stat -c '%u:%g %a' "$entry")" == "$(stat -c '%u:%g %a' "$path")" ]] &&
            cmp -s "$entry" "$path" || left+=("file $path")
    else
        left+=("other $path")
    fi
done < <(find "$overlay/upper" -mindepth 1 -print0 | sort -z)
if ((${#left[@]} > 0)); then
    printf '  %s\n' "${left[@]}"
    fail "remove and purge left ${#left[@]} changes behind"
fi
echo "after purge: nothing left but apt's, dpkg's and the account tools' own records:" \
    "$(printf '%s\n' "${kept[@]}" | sed 's|^/var/cache/man/.*|/var/cache/man/...|' | sort -u | paste -sd' ')"
exit 0
