#!/bin/sh
# The real programs end to end on a real X server: a demo database made by
# painel-db, the panel started on it and stopped as a supervisor would
# (exit code 0), then the same database without its configuration table
# (the start-up report, OK pressed, exit code 1).
#
#   painel_e2e.sh PATH/TO/painel PATH/TO/painel-db
set -u
painel=$(realpath "$1")
tool=$(realpath "$2")
for need in xvfb-run xauth xdotool; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 77; }
done

if [ "${3:-}" = "--inside-x" ]; then
    # Real windows on the virtual X server, whatever the test run set.
    unset QT_QPA_PLATFORM PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    export PAINEL_CONFIG="$work/none.conf" PAINEL_DATABASE="$work/demo.fdb" PAINEL_USER=SYSDBA
    : >"$PAINEL_CONFIG"
    export FIREBIRD_LOCK="$work/lock"
    mkdir -p "$FIREBIRD_LOCK"
    cd "$work"
    "$tool" demo "$PAINEL_DATABASE" >/dev/null || { echo "FAIL: painel-db demo"; exit 1; }

    wait_for() {  # window name, pid
        i=0
        while [ $i -lt 300 ]; do
            w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
            [ -n "$w" ] && { echo "$w"; return 0; }
            kill -0 "$2" 2>/dev/null || return 1
            sleep 0.1
            i=$((i + 1))
        done
        return 1
    }
    ended_within() {  # pid, tenths of a second
        i=0
        while kill -0 "$1" 2>/dev/null && [ $i -lt "$2" ]; do sleep 0.1; i=$((i + 1)); done
        ! kill -0 "$1" 2>/dev/null
    }

    "$painel" &
    pid=$!
    wait_for '^REZEDUR VELMORANTE$' $pid >/dev/null || { echo "FAIL: no panel"; kill -9 $pid; exit 1; }
    # Let the ticks run, the first list tick reconnecting included.
    sleep 3
    kill -0 $pid || { echo "FAIL: the panel ended by itself"; exit 1; }
    if xdotool search --onlyvisible --name '^painel$' >/dev/null 2>&1; then
        echo "FAIL: an error box is up on the demo database"
        kill -9 $pid
        exit 1
    fi
    kill -TERM $pid
    ended_within $pid 100 || { echo "FAIL: SIGTERM did not end the panel"; kill -9 $pid; exit 1; }
    wait $pid
    code=$?
    [ $code -eq 0 ] || { echo "FAIL: exit code $code after a normal end"; exit 1; }
    echo "demo database: panel shown, ticking, ended with exit code 0"

    "$tool" sql "$PAINEL_DATABASE" "drop table TBL_CONFIGURACAO" >/dev/null ||
        { echo "FAIL: could not drop the table"; exit 1; }
    "$painel" &
    pid=$!
    box=$(wait_for '^Application Error$' $pid) || { echo "FAIL: no start-up report"; kill -9 $pid; exit 1; }
    if xdotool search --onlyvisible --name '^REZEDUR VELMORANTE$' >/dev/null 2>&1; then
        echo "FAIL: the panel is shown behind a failed start-up"
        kill -9 $pid
        exit 1
    fi
    xdotool windowfocus --sync "$box" 2>/dev/null || true
    xdotool key --clearmodifiers Return
    ended_within $pid 100 || { echo "FAIL: still running after OK"; kill -9 $pid; exit 1; }
    wait $pid
    code=$?
    [ $code -eq 1 ] || { echo "FAIL: exit code $code after the start-up report"; exit 1; }
    echo "missing table: start-up report, exit code 1"
    exit 0
fi

exec xvfb-run -a -s "-screen 0 1024x768x24" sh "$0" "$painel" "$tool" --inside-x
