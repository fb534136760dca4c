#!/usr/bin/env bash
# The package under a real service manager: the Debian 12 root that
# booted_root.sh made, booted with systemd-nspawn (systemd as PID 1, with
# journald, dbus and logind), and the README's install section run in it
# as written: install, settings, database, check, start; at the end remove
# and purge. The one addition is a drop-in for what a container lacks (no
# tty1, no screen or input devices): the login session on the container's
# console, and wlroots' headless back-end with two outputs and the pixman
# renderer. Each finding is said as an admin would want to read it:
#
# - started: `systemctl enable --now painel` returns with the service
#   active (the panel's READY=1), showing its STATUS= text; the main process
#   is the panel, as painel, in its login session on the console, and the
#   carrier of its lines is in painel.service's own control group;
# - the panel's own lines: its start line in `journalctl -u painel` and in
#   `systemctl status painel`, a start-up failure in the journal and (as
#   the status text) in `systemctl status painel`; the watchdog's, the
#   kill's and the stop's results in the journal and the unit's properties
#   (the panel writes no line of its own when it is stopped);
# - the sandbox, seen from the running panel: no new privileges, no
#   capabilities, /usr and /etc read-only, /var/lib/painel writable, home
#   folders read-only;
# - a number committed with `painel-db senha` is on the screen: the
#   number's rectangle of a screenshot of the compositor's output (grim)
#   compared, pixel for pixel, with the panel's form showing that number
#   under cage on this machine (ticket_reference --fit);
# - the watchdog: with WatchdogSec shortened by a test drop-in, a panel
#   whose loop is stopped (SIGSTOP) is ended by systemd and started again;
# - SIGKILL: started again, no sooner than RestartSec after;
# - a missing database (unattended): the service keeps trying, the
#   failure is in the journal, and the panel is back once the database is;
# - `systemctl stop painel`: exit code 0, Result=success, nothing of the
#   compositor left, the login session closed;
# - the README's commands for the admin show the state, the lines, the
#   count of restarts and why each happened;
# - a reboot of the container: the panel is back by itself;
# - `apt-get remove`: the service stopped and disabled, the settings, the
#   account and the database kept; `apt-get purge`: those gone too.
#
#   booted_system_e2e.sh SOURCE_DIR VERSION ROOT PACKAGE_DIR TICKET_REFERENCE
#
# ROOT is the root booted_root.sh made; PACKAGE_DIR the folder the package
# test left the .deb in. Needs root; skipped (77) where systemd-nspawn
# cannot boot. The root is booted through an overlay whose changes go to
# this run's scratch folder, in a mount namespace of the test's own, so the
# cached root stays as it was made.

# The mount namespace first: the overlay is seen by this script and the
# container only, and goes with them.
if [[ "${PAINEL_BOOTED_NAMESPACE:-}" != inside ]] && ((EUID == 0)) &&
    unshare -m --propagation private true 2>/dev/null; then
    exec unshare -m --propagation private env PAINEL_BOOTED_NAMESPACE=inside bash "$0" "$@"
fi
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

source_dir=$(realpath "$1")
version=$2
base=$3
package_dir=$4
reference=$(realpath "$5")
readme="$source_dir/README.md"
((EUID == 0)) || skip "booting a Debian root with systemd-nspawn needs root"
[[ "${PAINEL_BOOTED_NAMESPACE:-}" == inside ]] || skip "no mount namespace of its own (unshare -m)"
need systemd-nspawn nsenter pgrep grim cage compare convert setpriv python3
[[ -d "$base/usr/lib/systemd" ]] || fail "no booted-system root at $base (deploy.BootedSystemRoot makes it)"
deb="$package_dir/painel_${version}_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || fail "no package at $deb (deploy.PackageInstallsAndRuns leaves it there)"

snippet() { "$source_dir/tools/readme-snippet.sh" "$1" "$readme"; }

# The root: an overlay on the cached one.
mkdir "$work/upper" "$work/overlay-work" "$work/root"
root="$work/root"
mount -t overlay painel-booted -o "lowerdir=$base,upperdir=$work/upper,workdir=$work/overlay-work" "$root" ||
    fail "cannot mount an overlay over the cached root"
unmount_root() { umount -l "$root" 2>/dev/null || true; }
at_exit+=(unmount_root)

# The package where the README's install line looks for it (the folder the
# admin runs the commands in is /root), and the snippets beside it.
mkdir -p "$root/root/build-release" "$root/root/snippets"
cp "$deb" "$root/root/build-release/"
for name in install settings database check start inspect remove purge; do
    snippet "$name" >"$root/root/snippets/$name"
    [[ -s "$root/root/snippets/$name" ]] || fail "README.md has no snippet marked package-test: $name"
done
# A snippet in a shell that stops at its first failing command. "editor"
# sets what the README tells a kiosk to set, and what this test needs: the
# ticket read every second, and a short start-up retry.
cat >"$root/root/snippets/run" <<'EOF'
editor() {
    sed -i -e 's|^;fit = true$|fit = true|' -e 's|^;unattended = true$|unattended = true|' \
        -e 's|^;ticket = live$|ticket = live|' -e 's|^;startup_retry = 30$|startup_retry = 2|' "$1"
}
cd /root
set -e
. "/root/snippets/$1"
EOF

# What a container lacks: tty1 (the login session is on the container's
# console instead, which is not taken as the session's input) and a screen
# with input devices (wlroots' headless back-end, with two outputs: with
# one, wlroots 0.15 scans the panel's surface out directly and grim gets it
# black).
mkdir -p "$root/etc/systemd/system/painel.service.d"
cat >"$root/etc/systemd/system/painel.service.d/container.conf" <<'EOF'
[Service]
TTYPath=/dev/console
StandardInput=null
Environment=WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1
EOF

machine="painel-booted-$$"
nspawn=
leader=
# Boots the root; sets nspawn (the process to stop) and leader (the
# container's PID 1, as the host sees it).
boot() {
    systemd-nspawn -q -D "$root" -b --register=no --keep-unit -M "$machine" --console=read-only \
        </dev/null >>"$work/console.log" 2>&1 &
    nspawn=$!
    track "$nspawn"
    leader=
    # The child of nspawn that is PID 1 in its own process id namespace
    # (not the short-lived one that sets the container up).
    local i child
    for ((i = 0; i < 300; i++)); do
        for child in $(pgrep -P "$nspawn"); do
            [[ "$(awk '$1 == "NSpid:" { print $NF }' "/proc/$child/status" 2>/dev/null)" == 1 ]] && leader=$child
        done
        [[ -n "$leader" ]] && break
        kill -0 "$nspawn" 2>/dev/null || break
        sleep 0.1
    done
    [[ -n "$leader" ]] || return 1
    # Until PID 1 listens, systemctl cannot reach it.
    local state
    for ((i = 0; i < 1200; i++)); do
        state=$(timeout 120 nsenter -t "$leader" -a -- /usr/bin/env -i PATH=/usr/bin:/bin \
            systemctl is-system-running --wait 2>&1) || true
        [[ "$state" == "Failed to connect to bus"* ]] || break
        kill -0 "$nspawn" 2>/dev/null || break
        sleep 0.1
    done
    [[ "$state" == running || "$state" == degraded ]]
}
# Runs a command in the booted system, as root in /root, with a clean
# environment; its output is the command's.
inside() {
    nsenter -t "$leader" -a -- /usr/bin/env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        HOME=/root LANG=C.UTF-8 TERM=dumb SYSTEMD_PAGER= SYSTEMD_COLORS=0 bash -c 'cd /root && "$@"' inside "$@"
}
# A property of a unit (systemctl show).
property() {  # unit, name
    inside systemctl show -p "$2" --value "$1"
}
# The README's snippet as the admin runs it; its output goes to WORK/NAME.log.
run_snippet() {  # name
    echo "+ $(paste -sd';' "$root/root/snippets/$1")"
    inside bash /root/snippets/run "$1" >"$work/$1.log" 2>&1 ||
        fail "the README's $1 snippet failed: $(tail -n 15 "$work/$1.log")"
}
# Waits (at most the tenths given) for the service to be active with a
# main process other than the one given; prints the new one's id.
wait_active() {  # tenths, old main pid or ""
    local i main
    for ((i = 0; i < $1; i++)); do
        if [[ "$(property painel ActiveState)" == active ]]; then
            main=$(property painel MainPID)
            if [[ -n "$main" && "$main" != 0 && "$main" != "$2" ]]; then
                echo "$main"
                return 0
            fi
        fi
        sleep 0.1
    done
    return 1
}
# The panel's lines (those the journal files under painel.service with the
# panel's own words) of this boot.
panel_lines() {
    inside journalctl -b -u painel -o cat --no-pager | grep '^painel: ' || true
}
# The processes of a control group, as "PID NAME" lines.
in_group() {  # group
    inside bash -c 'for p in /proc/[0-9]*; do
        [[ "$(sed -n "s/^0:://p" "$p/cgroup" 2>/dev/null)" == "$1" ]] && echo "${p#/proc/} $(cat "$p/comm")"
    done; true' in-group "$1"
}
# The monotonic clock in microseconds (the container shares the host's),
# the clock of systemd's ...TimestampMonotonic properties.
now_us() {
    python3 -c 'import time; print(time.monotonic_ns() // 1000)'
}
stop_container() {
    [[ -n "$nspawn" ]] || return 0
    kill -TERM "$nspawn" 2>/dev/null || true
    wait_gone "$nspawn" 300 || kill -KILL "$nspawn" 2>/dev/null || true
    wait "$nspawn" 2>/dev/null || true
    nspawn=
}

started_at=$SECONDS
boot || skip "systemd-nspawn could not boot the Debian root here: $(tail -n 5 "$work/console.log")"
echo "booted: systemd $(inside systemctl --version | head -n 1 | cut -d' ' -f2) as PID 1" \
    "in $((SECONDS - started_at)) s"

# The README's install section, as written.
run_snippet install
[[ "$(inside dpkg-query -W -f='${Status}' painel)" == "install ok installed" ]] || fail "painel is not installed"
run_snippet settings
run_snippet database
run_snippet check
[[ "$(tail -n 1 "$work/check.log")" == OK ]] || fail "painel --check said: $(cat "$work/check.log")"
started_at=$(now_us)
run_snippet start
took_ms=$((($(now_us) - started_at) / 1000))

# Started: active (systemctl waits for the panel's READY=1), with its text.
[[ "$(property painel ActiveState)" == active ]] ||
    fail "systemctl enable --now painel returned, but the service is $(property painel ActiveState):" \
        "$(inside systemctl status painel --no-pager | tail -n 15)"
[[ "$(property painel StatusText)" == "showing painel.fdb" ]] ||
    fail "the service's status text is \"$(property painel StatusText)\", not \"showing painel.fdb\""
main=$(property painel MainPID)
[[ "$(inside readlink "/proc/$main/exe")" == /usr/bin/painel ]] ||
    fail "the service's main process is not the panel: $(inside readlink "/proc/$main/exe")"
[[ "$(inside stat -c %U "/proc/$main")" == painel ]] || fail "the panel does not run as painel"
# The panel in the login session (which the compositor takes the screen
# and input devices from), the carrier of its lines in the service's group.
session=$(inside loginctl list-sessions --no-legend | awk '$3 == "painel" { print $1; exit }') || true
[[ -n "$session" ]] || fail "logind has no login session of painel"
group=$(inside cat "/proc/$main/cgroup" | sed -n 's/^0:://p')
[[ "$group" == "/user.slice/user-$(inside id -u painel).slice/session-$session.scope" ]] ||
    fail "the panel runs in $group, not in its login session $session"
carrier=$(in_group /system.slice/painel.service | awk '$2 == "cat" { print $1 }')
[[ -n "$carrier" ]] || fail "no carrier of the panel's lines in painel.service's group:" \
    "$(in_group /system.slice/painel.service)"
echo "enable --now: active after $took_ms ms, status \"showing painel.fdb\", the panel as painel" \
    "in its login session $session, the carrier of its lines ($carrier) in painel.service"

# Its lines, under its unit.
start_line="painel: version $version; database /var/lib/painel/painel.fdb (embedded, user"
grep -qF "$start_line" <<<"$(panel_lines)" ||
    fail "journalctl -u painel does not show the panel's start line; it shows:" \
        "$(inside journalctl -b -u painel -o cat --no-pager | tail -n 10)"
status=$(inside systemctl status painel --no-pager --lines=1000) || true
grep -qF "$start_line" <<<"$status" ||
    fail "systemctl status painel does not show the panel's start line: $status"
echo "journalctl -u painel and systemctl status painel show: $(grep -F "$start_line" <<<"$(panel_lines)" | head -n 1)"

# The sandbox, from inside the running panel's own mount namespace.
proc_status=$(inside cat "/proc/$main/status")
grep -qx $'NoNewPrivs:\t1' <<<"$proc_status" || fail "the panel may gain privileges (NoNewPrivs is not 1)"
for set in CapInh CapPrm CapEff CapBnd CapAmb; do
    grep -qx "$set:"$'\t'"0000000000000000" <<<"$proc_status" ||
        fail "the panel has capabilities: $(grep "^$set:" <<<"$proc_status")"
done
as_panel_sees() {  # command...
    inside nsenter -t "$main" -m -- setpriv --reuid=painel --regid=painel --init-groups "$@"
}
for folder in /usr /etc /home /root; do
    out=$(inside nsenter -t "$main" -m -- touch "$folder/.painel-sandbox" 2>&1) &&
        fail "the panel's sandbox lets even root write to $folder"
    grep -q 'Read-only file system' <<<"$out" || fail "$folder in the panel's sandbox: $out"
done
as_panel_sees touch /var/lib/painel/.painel-sandbox || fail "the panel cannot write to /var/lib/painel"
as_panel_sees rm /var/lib/painel/.painel-sandbox
echo "sandbox: NoNewPrivs 1, no capabilities, /usr /etc /home /root read-only, /var/lib/painel writable"

# A number on the screen. What the panel shows for it comes from its form
# under cage here, fitted to an output of the same size.
grab() {  # file
    local socket
    socket=$(ls "/proc/$leader/root/run/painel" | grep -E '^wayland-[0-9]+$' | head -n 1) || true
    [[ -n "$socket" ]] || return 1
    WAYLAND_DISPLAY="/proc/$leader/root/run/painel/$socket" grim -g "0,0 1280x720" "$1" 2>/dev/null
}
crop() {  # file, rectangle "x y w h", output file
    local x y w h
    read -r x y w h <<<"$2"
    convert "$1" -crop "${w}x${h}+${x}+${y}" +repage "$3"
}
same_picture() {  # file, file
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}
number=4711
install -d -m 0700 -o nobody -g nogroup "$work/reference-runtime"
chmod 755 "$work"
(cd "$work" && exec env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/reference-runtime" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
    QT_QPA_PLATFORM=wayland setpriv --reuid=nobody --regid=nogroup --clear-groups \
    cage -d -- "$reference" --fit "$number") >"$work/reference.out" 2>"$work/reference.err" &
reference_cage=$!
track "$reference_cage"
wait_until 300 test -s "$work/reference.out" || true
rect=$(head -n 1 "$work/reference.out")
[[ "$rect" =~ ^[0-9]+\ [0-9]+\ [1-9][0-9]*\ [1-9][0-9]*$ ]] ||
    fail "no reference picture of $number: $(tail -n 5 "$work/reference.err")"
reference_socket=$(ls "$work/reference-runtime" | grep -E '^wayland-[0-9]+$' | head -n 1) || true
XDG_RUNTIME_DIR="$work/reference-runtime" WAYLAND_DISPLAY=$reference_socket grim -g "0,0 1280x720" \
    "$work/reference.png" || fail "grim could not take the reference's picture"
# Its program ends, and cage with it (signalled, cage aborts).
for client in $(pgrep -P "$reference_cage"); do
    kill -TERM "$client" 2>/dev/null || true
done
wait_gone "$reference_cage" 100 || stop_process "$reference_cage"
wait "$reference_cage" 2>/dev/null || true
crop "$work/reference.png" "$rect" "$work/expected.png"
grab "$work/before.png" || fail "grim could not take a picture of the service's screen"
crop "$work/before.png" "$rect" "$work/before-number.png"
same_picture "$work/before-number.png" "$work/expected.png" &&
    fail "the screen shows $number before it was committed: the comparison cannot tell numbers apart"
inside runuser -u painel -- painel-db senha /var/lib/painel/painel.fdb "$number" >"$work/senha.log" 2>&1 ||
    fail "painel-db senha $number: $(cat "$work/senha.log")"
shown=
for ((i = 0; i < 100; i++)); do
    grab "$work/screen.png" || fail "grim could not take a picture of the service's screen"
    crop "$work/screen.png" "$rect" "$work/number.png"
    if same_picture "$work/number.png" "$work/expected.png"; then
        shown=1
        break
    fi
    sleep 0.1
done
[[ -n "$shown" ]] || fail "$number committed with painel-db senha is not on the screen within 10 s"
echo "screen: $number committed with painel-db senha is shown (rectangle $rect, pixel for pixel)"

# The watchdog: shortened by a test drop-in (and no core file), a panel
# whose loop is stopped is ended (SIGABRT) and started again.
printf '[Service]\nWatchdogSec=4\nLimitCORE=0\n' >"$root/etc/systemd/system/painel.service.d/watchdog-test.conf"
inside systemctl daemon-reload
inside systemctl restart painel || fail "systemctl restart painel with WatchdogSec=4"
main=$(property painel MainPID)
restarts=$(property painel NRestarts)
inside kill -STOP "$main"
new_main=$(wait_active 300 "$main") ||
    fail "a panel stopped by SIGSTOP was not restarted within 30 s by the watchdog (WatchdogSec=4):" \
        "$(inside systemctl status painel --no-pager | tail -n 8)"
journal=$(inside journalctl -b -u painel -o cat --no-pager)
grep -q "Failed with result 'watchdog'" <<<"$journal" ||
    fail "the journal does not say the watchdog ended the panel:" \
        "$(inside journalctl -b -u painel -o cat --no-pager | grep -v 'Basic output test' | tail -n 15)"
(($(property painel NRestarts) == restarts + 1)) || fail "the watchdog's restart is not counted in NRestarts"
rm "$root/etc/systemd/system/painel.service.d/watchdog-test.conf"
inside systemctl daemon-reload
echo "watchdog: the stopped panel ($main) was ended and started again ($new_main)"

# SIGKILL: started again RestartSec (5 s) later.
main=$new_main
restarts=$(property painel NRestarts)
killed_at=$(now_us)
inside kill -KILL "$main"
new_main=$(wait_active 300 "$main") || fail "a panel ended by SIGKILL was not started again within 30 s"
started_us=$(property painel ExecMainStartTimestampMonotonic)
gap_ms=$(((started_us - killed_at) / 1000))
((gap_ms >= 4900)) || fail "the panel was started again ${gap_ms} ms after SIGKILL, before RestartSec=5"
(($(property painel NRestarts) == restarts + 1)) || fail "the restart is not counted in NRestarts"
echo "SIGKILL: started again after $gap_ms ms (RestartSec=5)"

# A missing database, unattended: the service goes on trying, the panel's
# failure is in the journal, and it shows once the database is back.
inside systemctl stop painel
inside mv /var/lib/painel/painel.fdb /var/lib/painel/painel.fdb.away
restarts=$(property painel NRestarts)
inside systemctl start --no-block painel
wait_until 600 eval '(($(property painel NRestarts) >= restarts + 2))' ||
    fail "without its database the service did not keep trying (restarts: $(property painel NRestarts))"
[[ "$(property painel ActiveState)" != active ]] || fail "the service is active without its database"
failure_line=$(panel_lines | grep '^painel: start-up failed: ' | tail -n 1)
[[ -n "$failure_line" ]] || fail "journalctl -u painel does not show the panel's start-up failure"
# Between a failed start and the next, systemctl status shows the failure
# as the panel's status text.
wait_until 200 eval '[[ "$(property painel SubState)" == auto-restart ]]' ||
    fail "the service without its database never waits to restart: $(property painel SubState)"
status=$(inside systemctl status painel --no-pager --lines=1000) || true
grep -q '^ *Status: "start-up failed: ' <<<"$status" ||
    fail "systemctl status painel does not show the panel's start-up failure: $status"
inside mv /var/lib/painel/painel.fdb.away /var/lib/painel/painel.fdb
wait_active 600 "" >/dev/null || fail "the panel did not come back within 60 s of its database"
[[ "$(property painel StatusText)" == "showing painel.fdb" ]] ||
    fail "back with its database, the status text is \"$(property painel StatusText)\""
echo "missing database: $(($(property painel NRestarts) - restarts)) restarts, then shown;" \
    "the journal says: ${failure_line:0:100}..."

# The README's commands for the admin: the state, the lines, the restarts
# and why they happened.
run_snippet inspect
inspected=$(cat "$work/inspect.log")
for expected in "$start_line" 'StatusText=showing painel.fdb' "Failed with result 'watchdog'" \
    'painel: start-up failed: ' 'Main process exited, code=killed, status=9/KILL'; do
    grep -qF "$expected" <<<"$inspected" || fail "the README's commands for the admin do not show: $expected"
done
grep -qx 'NRestarts=[1-9][0-9]*' <<<"$inspected" || fail "the README's commands do not count the restarts"
echo "the README's commands for the admin show the state, the lines, $(grep -x 'NRestarts=.*' <<<"$inspected")" \
    "and why the panel restarted"

# systemctl stop: quick, clean, nothing left.
started_at=$(now_us)
inside systemctl stop painel || fail "systemctl stop painel ended with exit code $?"
took_ms=$((($(now_us) - started_at) / 1000))
[[ "$(property painel Result)" == success ]] ||
    fail "after systemctl stop, the service's result is $(property painel Result), not success"
[[ "$(property painel ExecMainStatus)" == 0 ]] ||
    fail "the panel ended with exit code $(property painel ExecMainStatus) at the stop"
# The compositor ends by itself once the panel has; then the login session
# closes.
compositor_left() {
    inside bash -c 'for p in /proc/[0-9]*; do c=$(cat $p/comm 2>/dev/null) || continue;
        case $c in cage|painel|Xwayland|painel-session|cat) echo "$c (${p#/proc/})";; esac; done'
}
wait_until 50 eval '[[ -z "$(compositor_left)" ]]' || fail "still running 5 s after the stop: $(compositor_left)"
wait_until 100 eval '[[ -z "$(inside loginctl list-sessions --no-legend | awk '"'"'$3 == "painel"'"'"')" ]]' ||
    fail "the login session of painel is still there 10 s after the stop: $(inside loginctl list-sessions)"
echo "systemctl stop: exit code 0 after $took_ms ms, Result=success, nothing of the compositor left"

# A reboot: the panel is back by itself.
inside systemctl start painel
boot_id=$(inside cat /proc/sys/kernel/random/boot_id)
inside systemctl reboot || true
wait_gone "$nspawn" 600 || fail "the container did not end its first boot within 60 s"
stop_container
boot || fail "the second boot failed: $(tail -n 5 "$work/console.log")"
[[ "$(inside cat /proc/sys/kernel/random/boot_id)" != "$boot_id" ]] || fail "the container did not boot again"
wait_active 600 "" >/dev/null || fail "after a reboot, the panel did not start by itself"
grep -qF "$start_line" <<<"$(panel_lines)" || fail "after a reboot, journalctl -u painel lacks the start line"
echo "reboot: the panel is back by itself ($(property painel StatusText))"

# Remove, then purge, by the README.
inside bash -c 'yes | bash /root/snippets/run remove' >"$work/remove.log" 2>&1 ||
    fail "the README's remove snippet failed: $(tail -n 15 "$work/remove.log")"
[[ "$(inside dpkg-query -W -f='${Status}' painel)" == "deinstall ok config-files" ]] ||
    fail "after apt-get remove, painel is $(inside dpkg-query -W -f='${Status}' painel)"
[[ "$(property painel ActiveState)" == inactive && "$(property painel LoadState)" == not-found ]] ||
    fail "after apt-get remove the service is $(property painel ActiveState) ($(property painel LoadState))"
enabled=$(inside find /etc/systemd/system -name 'painel*.service')
[[ -z "$enabled" ]] || fail "apt-get remove left the service enabled: $enabled"
inside getent passwd painel >/dev/null || fail "apt-get remove took the account, which purge is for"
inside test -f /etc/painel/painel.conf -a -f /var/lib/painel/painel.fdb ||
    fail "apt-get remove took the settings or the database, which purge is for"
# logind keeps the account's own service manager for 10 s after its last
# session: the purge, right after the remove, may find it running as painel.
user_manager=$(property "user@$(inside id -u painel).service" ActiveState)
inside bash -c 'yes | bash /root/snippets/run purge' >"$work/purge.log" 2>&1 ||
    fail "the README's purge snippet failed: $(tail -n 15 "$work/purge.log")"
inside dpkg-query -W painel >/dev/null 2>&1 && fail "after apt-get purge, dpkg still knows painel"
inside getent passwd painel >/dev/null && fail "apt-get purge left the account painel"
for left in /etc/painel /var/lib/painel; do
    inside test -e "$left" && fail "apt-get purge left $left"
done
echo "remove: stopped and disabled, settings, account and database kept; purge: all gone" \
    "(the account's service manager was $user_manager before it)"
stop_container
exit 0
