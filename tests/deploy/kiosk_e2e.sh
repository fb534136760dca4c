#!/usr/bin/env bash
# The kiosk service's own command lines, run for real from a scratch
# installation (cmake --install): the unit's ExecStart (cage running
# painel-session) on wlroots' headless back-end, the panel on Qt's Wayland
# plugin, telling a stand-in service manager READY=1 and then WATCHDOG=1;
# a screenshot of the compositor's screen taken with grim; the unit's
# ExecStop ending the panel with exit code 0, and cage ending by itself with
# the panel's code. Then painel-session as xinit's client on an X server:
# screen saver and blanking off, the panel up, the same stop.
#
#   kiosk_e2e.sh BUILD_DIR NOTIFY_LISTENER FIGURES_DIR
#
# The screenshot goes to FIGURES_DIR/kiosk-cage.png.
set -u
build=$(realpath "$1")
listener=$(realpath "$2")
figures=$3
for need in cage grim Xwayland Xvfb xset xdotool identify setpriv; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 77; }
done

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

cmake --install "$build" --prefix "$work/root" >"$work/install.log" 2>&1 ||
    { cat "$work/install.log"; fail "cmake --install"; }
unit="$work/root/lib/systemd/system/painel.service"
[[ -f "$unit" ]] || fail "no unit installed at lib/systemd/system/painel.service"
for directive in Type=notify NotifyAccess=all Restart=always RuntimeDirectory=painel; do
    grep -qx "$directive" "$unit" || fail "the unit lacks $directive"
done
grep -q '^WatchdogSec=[1-9]' "$unit" || fail "the unit has no WatchdogSec"
exec_start=$(sed -n 's/^ExecStart=//p' "$unit")
exec_stop=$(sed -n 's/^ExecStop=//p' "$unit")
[[ -n "$exec_start" && -n "$exec_stop" ]] || fail "the unit lacks ExecStart or ExecStop"
read -ra start_command <<<"$exec_start"
read -ra stop_command <<<"$exec_stop"
echo "ExecStart=$exec_start"
echo "ExecStop=$exec_stop"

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
owned 700 "$work/xdg" "$work/lock" "$work/home"
owned 755 "$work/data" "$work/run" "$work/run/painel" "$work/run-x11" "$work/run-x11/painel" "$work/notify"

# What the service's environment would hold: the programs on the PATH as
# in /usr/bin, a runtime folder per service, no display of the caller's.
unset QT_QPA_PLATFORM DISPLAY WAYLAND_DISPLAY NOTIFY_SOCKET PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
export PATH="$work/root/bin:$PATH"
export HOME="$work/home" XDG_CACHE_HOME="$work/home" XDG_CONFIG_HOME="$work/home"
export FIREBIRD_LOCK="$work/lock"
export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA PAINEL_DATABASE="$work/data/demo.fdb"
# The settings the README gives a kiosk: fitted to the screen, unattended.
printf '[display]\nfit = true\n[panel]\nunattended = true\n' >"$PAINEL_CONFIG"
chmod 644 "$PAINEL_CONFIG"
while read -r assignment; do
    [[ -n "$assignment" ]] && export "${assignment?}"
done < <(sed -n 's/^Environment=//p' "$unit")
cd "$work/data" || exit 1
"${as_user[@]}" "$work/root/bin/painel-db" demo "$PAINEL_DATABASE" >"$work/demo.log" 2>&1 ||
    fail "painel-db demo: $(cat "$work/demo.log")"

# The stop before the panel ever started, and outside a service.
RUNTIME_DIRECTORY="$work/run/painel" "${stop_command[@]}" ||
    fail "ExecStop with no panel started: exit code $?"
env -u RUNTIME_DIRECTORY "$work/root/bin/painel-session" --stop 2>/dev/null
[[ $? -eq 2 ]] || fail "painel-session --stop outside a service is no usage error"

# The service under cage. Two headless outputs side by side: with one, the
# panel's full-screen surface is scanned out directly and wlroots 0.15's
# screencopy on the pixman renderer returns it black. The screenshot is the
# left output's part of the layout.
start_listener "$listener" "$work/notify/socket" "$work/notified" "${as_user[@]}"
XDG_RUNTIME_DIR="$work/xdg" RUNTIME_DIRECTORY="$work/run/painel" NOTIFY_SOCKET="$work/notify/socket" \
    WLR_BACKENDS=headless WLR_HEADLESS_OUTPUTS=2 WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
    "${as_user[@]}" "${start_command[@]}" >"$work/cage.out" 2>&1 &
cage=$!
started+=("$cage")
wait_ready "$work/notified" "$cage" ||
    fail "no READY=1, then WATCHDOG=1, under cage (got: $(paste -sd' ' "$work/notified"));" \
        "cage: $(grep -v 'Basic output test' "$work/cage.out" | tail -n 5)"
panel=$(cat "$work/run/painel/panel.pid" 2>/dev/null)
[[ -n "$panel" && "$(readlink "/proc/$panel/exe")" == "$work/root/bin/painel" ]] ||
    fail "the kept process id ($panel) is not the installed panel"
[[ "$(awk '{ print $4 }' "/proc/$panel/stat")" == "$cage" ]] || fail "the panel is not cage's program"
[[ "$(tr '\0' '\n' <"/proc/$panel/environ" | sed -n 's/^QT_QPA_PLATFORM=//p')" == wayland ]] ||
    fail "the panel is not on Qt's Wayland plugin"

socket=$(ls "$work/xdg" | grep -E '^wayland-[0-9]+$' | head -n 1)
mkdir -p "$figures"
shot="$figures/kiosk-cage.png"
XDG_RUNTIME_DIR="$work/xdg" WAYLAND_DISPLAY=$socket grim -g "0,0 1280x720" "$shot" ||
    fail "grim could not take the screenshot"
size=$(identify -format '%wx%h' "$shot")
colours=$(identify -format '%k' "$shot")
[[ "$size" == 1280x720 ]] || fail "screenshot of $size"
# The panel's pictures, texts and grid make thousands of colours; a blank
# or one-colour screen makes a handful.
((colours > 500)) || fail "the screenshot has $colours colours: no panel on it"
echo "screenshot: $shot ($size, $colours colours)"

RUNTIME_DIRECTORY="$work/run/painel" MAINPID=$cage "${as_user[@]}" "${stop_command[@]}"
code=$?
[[ $code -eq 0 ]] || fail "ExecStop ended with $code"
kill -0 "$panel" 2>/dev/null && fail "ExecStop returned with the panel still running"
wait_gone "$cage" 200 || fail "cage still runs 20 s after its program ended"
wait "$cage"
code=$?
[[ $code -eq 0 ]] || fail "cage ended with $code (the panel's exit code once it ended first)"
echo "under cage: READY=1, $(grep -cx WATCHDOG=1 "$work/notified") heartbeats, ExecStop, exit code 0"

# The session as xinit's client. xinit stays connected to its X server, so
# the server keeps what xset set; -noreset does that here.
Xvfb -displayfd 3 -noreset -screen 0 1280x720x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
started+=($!)
for ((i = 0; i < 100; i++)); do [[ -s "$work/display" ]] && break; sleep 0.05; done
display=":$(tr -d '[:space:]' <"$work/display")"
DISPLAY=$display xset q | grep -q 'timeout:  600' || fail "the X server does not start with its screen saver on"
start_listener "$listener" "$work/notify-x11" "$work/notified-x11"
DISPLAY=$display RUNTIME_DIRECTORY="$work/run-x11/painel" NOTIFY_SOCKET="$work/notify-x11" \
    "$work/root/bin/painel-session" >"$work/session.out" 2>&1 &
session=$!
started+=("$session")
wait_ready "$work/notified-x11" "$session" ||
    fail "no READY=1 from the X11 session: $(cat "$work/session.out")"
saver=$(DISPLAY=$display xset q)
grep -q 'prefer blanking:  no' <<<"$saver" && grep -q 'timeout:  0 ' <<<"$saver" ||
    fail "the screen saver is still on: $(grep -A2 'Screen Saver' <<<"$saver")"
grep -q -e 'DPMS is Disabled' -e 'does not have the DPMS Extension' <<<"$saver" ||
    fail "display power management is still on"
DISPLAY=$display xdotool search --onlyvisible --name '^REZEDUR VELMORANTE$' >/dev/null ||
    fail "no panel window on the X server"
RUNTIME_DIRECTORY="$work/run-x11/painel" "${stop_command[@]}" || fail "ExecStop (X11) ended with $?"
wait "$session"
code=$?
[[ $code -eq 0 ]] || fail "the X11 session's panel ended with $code"
echo "X11 session: screen saver and blanking off, READY=1, stopped with exit code 0"
exit 0
