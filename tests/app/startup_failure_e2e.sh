#!/bin/sh
# The real program, started against a database that does not exist, on a
# real X server: it must put up the start-up report (and never the panel),
# and once OK is pressed on the keyboard it must end with exit code 1.
#
#   startup_failure_e2e.sh PATH/TO/painel
#
# Needs xvfb-run (package xvfb), xauth and xdotool; exits 77 (skipped)
# when one is missing.

set -u

# Only keeps a broken build from hanging the test run.
stop() {
    kill "$1" 2>/dev/null
    sleep 1
    kill -9 "$1" 2>/dev/null
}

if [ "${1:-}" = "--inside-x" ]; then
    painel=$2
    "$painel" &
    pid=$!

    # Bounds below only keep a broken build from hanging the test run.
    wid=
    tries=0
    while [ $tries -lt 600 ]; do
        wid=$(xdotool search --onlyvisible --name '^Application Error$' 2>/dev/null | head -n 1)
        [ -n "$wid" ] && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
        tries=$((tries + 1))
    done
    if [ -z "$wid" ]; then
        if kill -0 "$pid" 2>/dev/null; then
            stop "$pid"
            echo "FAIL: no \"Application Error\" box appeared"
        else
            wait "$pid"
            echo "FAIL: painel ended with exit code $? without showing the start-up report"
        fi
        exit 1
    fi

    status=0
    if [ -n "$(xdotool search --onlyvisible --name '^REZEDUR VELMORANTE$' 2>/dev/null)" ]; then
        echo "FAIL: the panel is on screen behind a failed start-up"
        status=1
    fi

    # Confirm the box the way a user at the counter would: focus it, press Return.
    xdotool windowfocus --sync "$wid" 2>/dev/null || true
    xdotool key --clearmodifiers Return

    tries=0
    while kill -0 "$pid" 2>/dev/null && [ $tries -lt 300 ]; do
        sleep 0.1
        tries=$((tries + 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        stop "$pid"
        echo "FAIL: painel still running after OK on the start-up report"
        exit 1
    fi
    wait "$pid"
    code=$?
    if [ "$code" -ne 1 ]; then
        echo "FAIL: exit code $code after the start-up report, expected 1"
        exit 1
    fi
    [ $status -eq 0 ] && echo "start-up report shown, confirmed, exit code 1"
    exit $status
fi

painel=${1:?usage: startup_failure_e2e.sh PATH/TO/painel}
for tool in xvfb-run xauth xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
mkdir -m 700 "$work/runtime" "$work/fblock"
: > "$work/painel.conf"
chmod 600 "$work/painel.conf"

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
display=4093
while [ -e "/tmp/.X11-unix/X$display" ]; do display=$((display + 1)); done
DISPLAY=":$display" QT_QPA_PLATFORM=xcb "$painel" >"$work/out" 2>"$work/err"
code=$?
if [ "$code" -ne 1 ] || [ -s "$work/out" ] || [ "$(wc -l <"$work/err")" -ne 1 ] ||
    ! grep -q "^painel: .*display" "$work/err"; then
    echo "FAIL: without a display: exit code $code, stderr:"
    cat "$work/err"
    exit 1
fi
echo "no display: $(cat "$work/err"), exit code 1"

xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" sh "$0" --inside-x "$painel"
