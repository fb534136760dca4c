#!/usr/bin/env bash
# The real program, started against a database that does not exist, on a
# real X server: it must put up the start-up report (and never the panel),
# and once OK is pressed on the keyboard it must end with exit code 1.
#
#   startup_failure_e2e.sh PATH/TO/painel
#
# Needs Xvfb and xdotool; exits 77 (skipped) when one is missing.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=${1:?usage: startup_failure_e2e.sh PATH/TO/painel}
need Xvfb xdotool

mkdir -m 700 "$work/runtime" "$work/fblock"
write_settings "$work/painel.conf"

# An empty settings file, and a database in a folder that does not exist.
export PAINEL_CONFIG="$work/painel.conf"
export PAINEL_DATABASE="$work/absent/PAINEL.FDB"
export HOME="$work"
export XDG_RUNTIME_DIR="$work/runtime"
# A lock folder of its own, so no other process using the embedded engine
# on this machine can hold this run up.
export FIREBIRD_LOCK="$work/fblock"
unset QT_QPA_PLATFORM PAINEL_USER PAINEL_PASSWORD

# No display to be had: one line on stderr that says so, exit code 1, no
# core dump.
free=4093
while [[ -e "/tmp/.X11-unix/X$free" ]]; do free=$((free + 1)); done
code=0
DISPLAY=":$free" QT_QPA_PLATFORM=xcb "$painel" >"$work/out" 2>"$work/err" || code=$?
if ((code != 1)) || [[ -s "$work/out" ]] || (($(wc -l <"$work/err") != 1)) ||
    ! grep -q "^painel: .*display" "$work/err"; then
    fail "without a display: exit code $code, stderr: $(cat "$work/err")"
fi
echo "no display: $(cat "$work/err"), exit code 1"

start_x
export DISPLAY=$display
"$painel" &
pid=$!
track "$pid"

# Bounds below only keep a broken build from hanging the test run.
if ! wid=$(wait_window '^Application Error$' "$pid" 600); then
    kill -0 "$pid" 2>/dev/null && fail "no \"Application Error\" box appeared"
    reap "$pid"
    fail "painel ended with exit code $code without showing the start-up report"
fi

status=0
if window_id '^REZEDUR VELMORANTE$' >/dev/null; then
    failure "the panel is on screen behind a failed start-up"
    status=1
fi

confirm_box "$wid"
wait_gone "$pid" 300 || fail "painel still running after OK on the start-up report"
reap "$pid"
((code == 1)) || fail "exit code $code after the start-up report, expected 1"
((status == 0)) && echo "start-up report shown, confirmed, exit code 1"
exit $status
