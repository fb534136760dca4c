#!/usr/bin/env bash
# Unattended mode on the real binary and a real X server. With
# [panel] unattended = true the start-up report closes by itself after
# startup_retry seconds (exit code 1, for the service to start the panel
# again), and the error boxes the ticks raise while the database server is
# down close by themselves once it is back. Attended, both wait for a
# person.
#
#   unattended_e2e.sh PATH/TO/painel PATH/TO/painel-db PATH/TO/test-firebird-server.sh
#
# The server part runs a Firebird server of its own (stopped and started
# again to make the fault), so the tests' shared server is left alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
server_script=$(realpath "$3")
need Xvfb xdotool /usr/sbin/firebird

stop_own_server() { "$server_script" stop "$work/server" >/dev/null 2>&1; }
at_exit+=(stop_own_server)

unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_USER PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work/cache"
export FIREBIRD_LOCK="$work/fblock"
mkdir -m 700 "$work/fblock"
cd "$work"

start_x
export DISPLAY=$display

# The panel's windows on screen: the panel itself and each box.
windows() { { xdotool search --onlyvisible --pid "$1" 2>/dev/null || true; } | wc -l; }
more_windows() { (($(windows "$1") > $2)); }  # pid, count
as_many_windows() { (($(windows "$1") == $2)); }  # pid, count

# 1. The start-up report: a database that is not there.
write_settings "$work/unattended.conf" "[database]" "path = $work/absent/painel.fdb" \
    "[panel]" "unattended = true" "startup_retry = 2"
PAINEL_CONFIG="$work/unattended.conf" "$painel" >"$work/out" 2>&1 &
pid=$!
track "$pid"
wait_window '^Application Error$' "$pid" 300 >/dev/null || fail "no start-up report came up: $(cat "$work/out")"
wait_gone "$pid" 300 || fail "the unattended start-up report did not close by itself"
reap "$pid"
[[ $code -eq 1 ]] || fail "the unattended start-up ended with exit code $code, expected 1"
echo "unattended start-up report: closed by itself, exit code 1"

write_settings "$work/attended.conf" "[database]" "path = $work/absent/painel.fdb" "[panel]" "startup_retry = 2"
PAINEL_CONFIG="$work/attended.conf" "$painel" >"$work/out" 2>&1 &
pid=$!
track "$pid"
wait_window '^Application Error$' "$pid" 300 >/dev/null ||
    fail "no start-up report came up (attended): $(cat "$work/out")"
sleep 4
kill -0 "$pid" 2>/dev/null || fail "the attended start-up report closed by itself"
stop_process "$pid"
echo "attended start-up report: still up after twice startup_retry"

# 2. Error boxes of the ticks while the database server is down.
"$server_script" start "$work/server" >"$work/server.log" 2>&1 || fail "own server: $(cat "$work/server.log")"
port=$(<"$work/server/port")
password=$(<"$work/server/sysdba.password")
database="127.0.0.1/$port:$work/server/databases/painel.fdb"
write_settings "$work/tool.conf" "[database]" "user_name = SYSDBA" "password = \"$password\""
PAINEL_CONFIG="$work/tool.conf" "$tool" demo "$database" >/dev/null || fail "painel-db demo on the own server"

# Runs a panel, takes the server away until a tick's box is up, brings it
# back, and sets left to how many boxes are up once the list has refreshed.
boxes_after_recovery() {  # settings file, tenths of a second to wait for the boxes to go
    PAINEL_CONFIG="$1" "$painel" >"$work/out" 2>&1 &
    local panel=$!
    track "$panel"
    wait_window '^REZEDUR VELMORANTE$' "$panel" 300 >/dev/null || fail "the panel did not come up: $(cat "$work/out")"
    local before
    before=$(windows "$panel")
    # A server that did not stop is found out below: no error box comes.
    "$server_script" stop "$work/server" >/dev/null 2>&1 || true
    # The list's refresh comes when the list wraps: 30 rows, 30 s at most.
    wait_until 600 more_windows "$panel" "$before" || fail "no error box while the server was down"
    "$server_script" start "$work/server" >>"$work/server.log" 2>&1 || fail "own server did not start again"
    # The next list tick refreshes (a failed refresh is tried again on
    # each tick) and, unattended, takes the boxes down.
    wait_until "$2" as_many_windows "$panel" "$before" || true
    sleep 1
    left=$(($(windows "$panel") - before))
    kill -TERM "$panel" || true
    reap "$panel"
    [[ $code -eq 0 ]] || fail "the panel ended with exit code $code"
}

write_settings "$work/server-unattended.conf" "[database]" "path = $database" "user_name = SYSDBA" \
    "password = \"$password\"" "[panel]" "unattended = true"
boxes_after_recovery "$work/server-unattended.conf" 300
[[ "$left" == 0 ]] || fail "unattended: $left error boxes still up after the server came back"
echo "unattended: the ticks' error boxes closed once the server was back"

write_settings "$work/server-attended.conf" "[database]" "path = $database" "user_name = SYSDBA" \
    "password = \"$password\""
boxes_after_recovery "$work/server-attended.conf" 50
((left > 0)) || fail "attended: the error boxes closed by themselves"
echo "attended: $left error boxes wait for a person after the server came back"
exit 0
