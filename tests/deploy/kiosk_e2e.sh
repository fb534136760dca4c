#!/usr/bin/env bash
# The kiosk service's own command lines, run for real from a scratch
# installation (cmake --install) the way the service manager runs them.
# The unit's ExecStart (painel-session) starts cage on wlroots' headless
# back-end and becomes the panel, on Qt's Wayland plugin: the process the
# test started (the service's main process) is the panel, every
# notification comes from it (NotifyAccess=main), READY=1 then WATCHDOG=1;
# a screenshot of the compositor's screen taken with grim; SIGTERM to the
# main process only (KillMode=mixed) ends it with exit code 0, and cage
# ends by itself, as the unit's ExecStopPost sees. A panel whose start-up
# fails (no such database, unattended) is a main process that exits with 1,
# though cage exits with 0 whatever its program returns. Then the X11
# variant (painel-session --x11, xinit starting an X server): the panel is
# the main process again, the screen saver and blanking are off, and the
# same stop. The unit's sandbox exposure is the figure the README gives.
#
#   kiosk_e2e.sh BUILD_DIR NOTIFY_LISTENER FIGURES_DIR
#
# The screenshot goes to FIGURES_DIR/kiosk-cage.png. Last, the same under
# cage with the called number shown large: two more screenshots there.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

build=$(realpath "$1")
listener=$(realpath "$2")
figures=$3
readme="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/../../README.md"
need cage grim Xwayland Xvfb xinit xset xdotool identify convert setpriv

cmake --install "$build" --prefix "$work/root" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
unit="$work/root/lib/systemd/system/painel.service"
[[ -f "$unit" ]] || fail "no unit installed at lib/systemd/system/painel.service"
for directive in Type=notify NotifyAccess=main KillMode=mixed Restart=always \
    RuntimeDirectory=painel RuntimeDirectoryMode=0700; do
    grep -qx "$directive" "$unit" || fail "the unit lacks $directive"
done
grep -q '^WatchdogSec=[1-9]' "$unit" || fail "the unit has no WatchdogSec"
grep -q '^ExecStop=' "$unit" && fail "the unit signals the panel itself (ExecStop=)"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_stop_post=$(sed -n 's/^ExecStopPost=[-+!@:]*//p' "$unit")
[[ -n "$exec_start" && -n "$exec_stop_post" ]] || fail "the unit lacks ExecStart or ExecStopPost"
read -ra start_command <<<"$exec_start"
read -ra stop_post_command <<<"$exec_stop_post"
echo "ExecStart=$exec_start"
echo "ExecStopPost=$exec_stop_post"

# The sandbox's exposure, as systemd's own analysis scores the unit file,
# is the one the README states.
analyze_help=$(systemd-analyze security --help 2>/dev/null) || true
if grep -q -- --offline <<<"$analyze_help"; then
    # Read whatever its exit code: a missing figure fails just below.
    exposure=$(systemd-analyze security --offline=yes "$unit" 2>/dev/null |
        sed -n 's/.*Overall exposure level for painel.service: \([0-9.]*\).*/\1/p') || true
    [[ -n "$exposure" ]] || fail "systemd-analyze gave no exposure level for the unit"
    grep -q "after: $exposure " "$readme" ||
        fail "the unit's exposure is $exposure; the README says: $(grep -o 'after: [0-9.]* [A-Z]*' "$readme")"
    echo "systemd-analyze security: $exposure"
fi

# Cage refuses to run as root; the service runs it as its own account. A
# root test run uses nobody, with everything the service would own given
# to it.
as_user=()
owned() { mkdir -p -m "$1" "${@:2}"; }
if ((EUID == 0)); then
    as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
    owned() {
        mkdir -p -m "$1" "${@:2}"
        chown nobody:nogroup "${@:2}"
    }
fi
chmod 755 "$work"
mkdir -p "$work/run" "$work/run-x11"
owned 700 "$work/xdg" "$work/lock" "$work/home" "$work/run/painel" "$work/run/failing" \
    "$work/run-x11/painel"
owned 755 "$work/data" "$work/notify"

# What the service's environment would hold: the programs on the PATH as
# in /usr/bin, the account's runtime folder (XDG_RUNTIME_DIR) and the
# service's (RUNTIME_DIRECTORY), no display of the caller's.
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY NOTIFY_SOCKET PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY \
    PULSE_SERVER
export PATH="$work/root/bin:$PATH"
export HOME="$work/home" XDG_CACHE_HOME="$work/home" XDG_CONFIG_HOME="$work/home"
export XDG_RUNTIME_DIR="$work/xdg"
export FIREBIRD_LOCK="$work/lock"
export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA PAINEL_DATABASE="$work/data/demo.fdb"
# The settings the README gives a kiosk: fitted to the screen, unattended.
printf '[display]\nfit = true\n[panel]\nunattended = true\nstartup_retry = 1\n' >"$PAINEL_CONFIG"
chmod 644 "$PAINEL_CONFIG"
while read -r assignment; do
    [[ -n "$assignment" ]] && export "${assignment?}"
done < <(sed -n 's/^Environment=//p' "$unit")
cd "$work/data"
"${as_user[@]}" "$work/root/bin/painel-db" demo "$PAINEL_DATABASE" >"$work/demo.log" 2>&1 ||
    fail "painel-db demo: $(cat "$work/demo.log")"

# ExecStopPost with nothing started, and outside a service.
RUNTIME_DIRECTORY="$work/run/painel" "${stop_post_command[@]}" ||
    fail "ExecStopPost with nothing started: exit code $?"
env -u RUNTIME_DIRECTORY "${stop_post_command[@]}" || fail "ExecStopPost outside a service: exit code $?"

# The environment of a process, one variable's value.
environment_value() {  # pid, name
    tr '\0' '\n' <"/proc/$1/environ" | sed -n "s/^$2=//p"
}
# The display server painel-session started, from the pid file it keeps in
# the runtime folder for ExecStopPost.
display_server_of() {  # runtime folder
    cat "$1/display-server.pid" 2>/dev/null || true
}
# After the panel ended: ExecStopPost returns once the display server has
# ended by itself (it gives up after 10 s, and the server would still run).
check_display_server_ends() {  # runtime folder, server pid, what
    RUNTIME_DIRECTORY="$1" "${stop_post_command[@]}" || fail "ExecStopPost ($3) ended with $?"
    local state
    state=$(awk '{ print $3 }' "/proc/$2/stat" 2>/dev/null) || true
    [[ -z "$state" || "$state" == Z ]] || fail "$3 still runs after ExecStopPost (state $state)"
    [[ -z "$(ls -A "$1" | grep -v -x display-server.pid)" ]] ||
        fail "$3 left in the runtime folder: $(ls -A "$1")"
}
# Every notification came from the main process.
check_senders() {  # senders file, main pid
    local others
    others=$(awk -v main="$2" '$1 != main' "$1") || fail "no list of the notifications' senders ($1)"
    [[ -z "$others" ]] || fail "notifications from processes other than the panel ($2): $others"
}

# Two headless outputs side by side: with one, the panel's full-screen
# surface is scanned out directly and wlroots 0.15's screencopy on the
# pixman renderer returns it black. The screenshot is the left output's
# part of the layout.
cage_environment=(WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1
    WLR_RENDERER=pixman)

# A start-up that fails: no such database, unattended. The report closes
# after startup_retry, the panel exits with 1, and that is the main
# process's exit code, which cage would have turned into 0.
start_listener "$listener" "$work/notify/failing" "$work/notified-failing" "${as_user[@]}"
env RUNTIME_DIRECTORY="$work/run/failing" NOTIFY_SOCKET="$work/notify/failing" \
    PAINEL_DATABASE="$work/data/missing.fdb" "${cage_environment[@]}" \
    "${as_user[@]}" "${start_command[@]}" >"$work/failing.out" 2>&1 &
main=$!
track "$main"
wait_gone "$main" 600 || fail "the panel with no database still runs after 60 s"
reap "$main"
[[ $code -eq 1 ]] ||
    fail "the service's main process ended with $code, not the panel's 1: $(tail -n 5 "$work/failing.out")"
server=$(display_server_of "$work/run/failing")
[[ -n "$server" ]] || fail "no display server was recorded for ExecStopPost"
check_display_server_ends "$work/run/failing" "$server" "cage"
echo "under cage, no database: the service's main process ended with the panel's exit code 1"

# The service under cage.
start_listener "$listener" "$work/notify/socket" "$work/notified" "${as_user[@]}"
env RUNTIME_DIRECTORY="$work/run/painel" NOTIFY_SOCKET="$work/notify/socket" \
    "${cage_environment[@]}" \
    "${as_user[@]}" "${start_command[@]}" >"$work/cage.out" 2>&1 &
main=$!
track "$main"
wait_ready "$work/notified" "$main" ||
    fail "no READY=1, then WATCHDOG=1, under cage (got: $(paste -sd' ' "$work/notified"));" \
        "output: $(grep -v 'Basic output test' "$work/cage.out" | tail -n 5)"
[[ "$(readlink "/proc/$main/exe")" == "$work/root/bin/painel" ]] ||
    fail "the service's main process is not the installed panel: $(readlink "/proc/$main/exe")"
cage=$(display_server_of "$work/run/painel")
[[ -n "$cage" && "$(readlink "/proc/$cage/exe")" == "$(command -v cage)" ]] ||
    fail "the recorded display server ($cage) is not cage"
track "$cage"
[[ "$(awk '{ print $4 }' "/proc/$cage/stat")" == "$main" ]] || fail "cage is not the panel's child"
[[ "$(environment_value "$main" QT_QPA_PLATFORM)" == wayland ]] ||
    fail "the panel is not on Qt's Wayland plugin"
[[ "$(environment_value "$main" XDG_RUNTIME_DIR)" == "$work/run/painel" ]] ||
    fail "the panel's runtime folder is not the service's"
[[ "$(environment_value "$main" PULSE_SERVER)" == "unix:$work/xdg/pulse/native" ]] ||
    fail "the panel is not pointed at the account's sound server: $(environment_value "$main" PULSE_SERVER)"
[[ -z "$(environment_value "$cage" NOTIFY_SOCKET)" ]] || fail "cage was given the service manager's socket"

socket=$(ls "$work/run/painel" | grep -E '^wayland-[0-9]+$' | head -n 1) || true
[[ -n "$socket" ]] || fail "no Wayland socket in the service's runtime folder"
mkdir -p "$figures"
shot="$figures/kiosk-cage.png"
XDG_RUNTIME_DIR="$work/run/painel" WAYLAND_DISPLAY=$socket grim -g "0,0 1280x720" "$shot" ||
    fail "grim could not take the screenshot"
size=$(identify -format '%wx%h' "$shot") || fail "identify cannot read the screenshot"
colours=$(identify -format '%k' "$shot") || fail "identify cannot read the screenshot"
[[ "$size" == 1280x720 ]] || fail "screenshot of $size"
# The panel's pictures, texts and grid make thousands of colours; a blank
# or one-colour screen makes a handful.
((colours > 500)) || fail "the screenshot has $colours colours: no panel on it"
echo "screenshot: $shot ($size, $colours colours)"

# systemctl stop with KillMode=mixed: SIGTERM to the main process only (one
# that has ended already is found out by its exit code).
kill -TERM "$main" || true
wait_gone "$main" 200 || fail "SIGTERM did not end the panel within 20 s"
reap "$main"
[[ $code -eq 0 ]] || fail "the panel ended with $code after SIGTERM"
check_display_server_ends "$work/run/painel" "$cage" "cage"
check_senders "$work/notify/socket.senders" "$main"
echo "under cage: the panel is the main process, READY=1 and" \
    "$(grep -cx WATCHDOG=1 "$work/notified") heartbeats from it alone, SIGTERM, exit code 0, cage ended"

# The X11 variant, on a virtual X server that xinit starts. It starts with
# its screen saver on (checked on a server of the same kind), so that
# finding it off means the session switched it off.
start_x 1280x720x24
saver=$(DISPLAY=$display xset q) || fail "xset q on a fresh X server"
grep -q 'timeout:  600' <<<"$saver" || fail "the X server does not start with its screen saver on"
stop_process "$x_server"
# A display number nobody uses.
number=
for ((n = 40; n < 100; n++)); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] || { number=$n; break; }
done
[[ -n "$number" ]] || fail "no free X display number"
display=":$number"
start_listener "$listener" "$work/notify/x11" "$work/notified-x11"
RUNTIME_DIRECTORY="$work/run-x11/painel" NOTIFY_SOCKET="$work/notify/x11" \
    "${start_command[@]}" --x11 "$(command -v Xvfb)" "$display" -screen 0 1280x720x24 -nolisten tcp \
    >"$work/session.out" 2>&1 &
main=$!
track "$main"
wait_ready "$work/notified-x11" "$main" ||
    fail "no READY=1 from the X11 session: $(tail -n 5 "$work/session.out")"
[[ "$(readlink "/proc/$main/exe")" == "$work/root/bin/painel" ]] ||
    fail "the X11 session's main process is not the installed panel"
xinit=$(display_server_of "$work/run-x11/painel")
[[ -n "$xinit" && "$(readlink "/proc/$xinit/exe")" == "$(command -v xinit)" ]] ||
    fail "the recorded display server ($xinit) is not xinit"
track "$xinit"
saver=$(DISPLAY=$display xset q) || fail "xset q on the session's X server"
grep -q 'prefer blanking:  no' <<<"$saver" && grep -q 'timeout:  0 ' <<<"$saver" ||
    fail "the screen saver is still on: $(grep -A2 'Screen Saver' <<<"$saver")"
grep -q -e 'DPMS is Disabled' -e 'does not have the DPMS Extension' <<<"$saver" ||
    fail "display power management is still on"
DISPLAY=$display window_id '^REZEDUR VELMORANTE$' >/dev/null || fail "no panel window on the X server"
kill -TERM "$main" || true
wait_gone "$main" 200 || fail "SIGTERM did not end the X11 session's panel within 20 s"
reap "$main"
[[ $code -eq 0 ]] || fail "the X11 session's panel ended with $code"
check_display_server_ends "$work/run-x11/painel" "$xinit" "xinit"
check_senders "$work/notify/x11.senders" "$main"
echo "X11 session: the panel is the main process, screen saver and blanking off, READY=1," \
    "SIGTERM, exit code 0, xinit ended"

# A call under cage, with the settings that show the called number large:
# the screen during the call (FIGURES_DIR/kiosk-cage-call.png), then the
# panel beside the current number and the earlier ones
# (FIGURES_DIR/kiosk-cage-large-number.png).
call_config="$work/call.conf"
printf '[display]\nfit = true\nticket = live\ncall = 6\nlarge_number = true\nhistory = 3\n[panel]\nunattended = true\n' \
    >"$call_config"
chmod 644 "$call_config"
# A lock folder of the service account's own: the X11 session above ran as
# this test's user.
owned 700 "$work/run/call" "$work/lock-call"
export FIREBIRD_LOCK="$work/lock-call"
painel_db() { "${as_user[@]}" "$work/root/bin/painel-db" "$@" >>"$work/demo.log" 2>&1; }
painel_db senha "$PAINEL_DATABASE" 41 || fail "painel-db senha 41: $(tail -n 3 "$work/demo.log")"
start_listener "$listener" "$work/notify/call" "$work/notified-call" "${as_user[@]}"
env RUNTIME_DIRECTORY="$work/run/call" NOTIFY_SOCKET="$work/notify/call" PAINEL_CONFIG="$call_config" \
    "${cage_environment[@]}" \
    "${as_user[@]}" "${start_command[@]}" >"$work/cage-call.out" 2>&1 &
main=$!
track "$main"
wait_ready "$work/notified-call" "$main" ||
    fail "no READY=1 under cage with the call: $(tail -n 5 "$work/cage-call.out")"
cage=$(display_server_of "$work/run/call")
track "$cage"
socket=$(ls "$work/run/call" | grep -E '^wayland-[0-9]+$' | head -n 1) || true
[[ -n "$socket" ]] || fail "no Wayland socket for the call's panel"
screenshot() {  # file
    XDG_RUNTIME_DIR="$work/run/call" WAYLAND_DISPLAY=$socket grim -g "0,0 1280x720" "$1"
}
# The corner's colour: the call's dark teal covers the whole screen.
corner() { convert "$1" -format '%[fx:int(255*p{5,5}.r)],%[fx:int(255*p{5,5}.g)],%[fx:int(255*p{5,5}.b)]' info:; }
sleep 2
painel_db senha "$PAINEL_DATABASE" 42 || fail "painel-db senha 42"
sleep 1
painel_db senha "$PAINEL_DATABASE" 43 || fail "painel-db senha 43"
call_shot="$figures/kiosk-cage-call.png"
on_call() { screenshot "$call_shot" && [[ $(corner "$call_shot") == 0,64,64 ]]; }
wait_until 50 on_call || fail "no call on the kiosk's screen: corner $(corner "$call_shot")"
sleep 1  # the call's first paint, whole
screenshot "$call_shot" || fail "grim could not take the call's screenshot"
large_shot="$figures/kiosk-cage-large-number.png"
after_call() { screenshot "$large_shot" && [[ $(corner "$large_shot") != 0,64,64 ]]; }
wait_until 150 after_call || fail "the call did not end on the kiosk's screen"
sleep 1
screenshot "$large_shot" || fail "grim could not take the large number's screenshot"
echo "under cage with a call: $call_shot, then $large_shot"
kill -TERM "$main" || true
wait_gone "$main" 200 || fail "SIGTERM did not end the panel with the call within 20 s"
reap "$main"
[[ $code -eq 0 ]] || fail "the panel with the call ended with $code after SIGTERM"
check_display_server_ends "$work/run/call" "$cage" "cage"
exit 0
