#!/usr/bin/env bash
# The real programs end to end on a real X server: a demo database made by
# painel-db, the panel started on it and stopped as a supervisor would
# (exit code 0), then the same database without its configuration table
# (the start-up report, OK pressed, exit code 1).
#
#   painel_e2e.sh PATH/TO/painel PATH/TO/painel-db
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
need Xvfb xdotool

# Real windows on the virtual X server, whatever the test run set.
unset QT_QPA_PLATFORM PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
export PAINEL_CONFIG="$work/none.conf" PAINEL_DATABASE="$work/demo.fdb" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
cd "$work"
"$tool" demo "$PAINEL_DATABASE" >/dev/null || fail "painel-db demo"

start_x
export DISPLAY=$display

"$painel" &
pid=$!
track "$pid"
wait_window '^REZEDUR VELMORANTE$' "$pid" 300 >/dev/null || fail "no panel"
# Let the ticks run, the first list tick reconnecting included.
sleep 3
kill -0 "$pid" || fail "the panel ended by itself"
if window_id '^painel$' >/dev/null; then
    fail "an error box is up on the demo database"
fi
kill -TERM "$pid" || true
wait_gone "$pid" 100 || fail "SIGTERM did not end the panel"
reap "$pid"
((code == 0)) || fail "exit code $code after a normal end"
echo "demo database: panel shown, ticking, ended with exit code 0"

"$tool" sql "$PAINEL_DATABASE" "drop table TBL_CONFIGURACAO" >/dev/null || fail "could not drop the table"
"$painel" &
pid=$!
track "$pid"
box=$(wait_window '^Application Error$' "$pid" 300) || fail "no start-up report"
if window_id '^REZEDUR VELMORANTE$' >/dev/null; then
    fail "the panel is shown behind a failed start-up"
fi
confirm_box "$box"
wait_gone "$pid" 100 || fail "still running after OK"
reap "$pid"
((code == 1)) || fail "exit code $code after the start-up report"
echo "missing table: start-up report, exit code 1"
exit 0
