#!/usr/bin/env bash
# Unattended mode on the real binary and a real X server. With
# [panel] unattended = true the start-up report closes by itself after
# startup_retry seconds (exit code 1, for the service to start the panel
# again), and the error boxes the ticks raise while the database server is
# down close by themselves once it is back. Attended, both wait for a
# person. Either way a bad path, a missing table and a lost server each
# leave their line on stderr and their STATUS= for the service manager,
# once, and never the password.
#
#   unattended_e2e.sh PATH/TO/painel PATH/TO/painel-db PATH/TO/test-firebird-server.sh \
#       PATH/TO/notify_listener
#
# The server part runs a Firebird server of its own (stopped and started
# again to make the fault), so the tests' shared server is left alone.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
server_script=$(realpath "$3")
listener=$(realpath "$4")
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

# A stand-in service manager for the next panel: its messages, one a line,
# go to $work/notified; NOTIFY_SOCKET is set for the panel to find it.
listen() {
    local socket="$work/notify.$((++listened))"
    start_listener "$listener" "$socket" "$work/notified"
    export NOTIFY_SOCKET=$socket
}
listened=0
# Starts a panel on these settings with a stand-in service manager of its
# own; pid is its process id, its stdout goes to $work/out, its stderr to
# $work/err.
start_panel() {  # settings file
    listen
    PAINEL_CONFIG="$1" "$painel" >"$work/out" 2>"$work/err" &
    pid=$!
    track "$pid"
}
# The panel's stderr ($work/err) and notifications, for a failure message.
said() { echo "stderr: $(cat "$work/err"); notified: $(paste -sd'|' "$work/notified")"; }
# A failed start-up: the start line, then one line naming the fault; the
# same in STATUS=.
check_startup_failure() {  # what the fault's line holds
    local lines
    lines=$(wc -l <"$work/err")
    [[ $lines -eq 2 ]] || fail "$lines lines on stderr for a failed start-up, expected 2: $(said)"
    grep -q "^painel: version .*; database .* (embedded, user sysdba); settings .*; modes: " "$work/err" ||
        fail "no start line: $(said)"
    grep -q "^painel: start-up failed: [A-Za-z]*: .*$1" "$work/err" || fail "no start-up line naming $1: $(said)"
    grep -q "^STATUS=start-up failed: .*$1" "$work/notified" || fail "no STATUS=start-up failed naming $1: $(said)"
}

# 1. The start-up report: a database that is not there.
write_settings "$work/unattended.conf" "[database]" "path = $work/absent/painel.fdb" \
    "[panel]" "unattended = true" "startup_retry = 2"
start_panel "$work/unattended.conf"
wait_window '^Application Error$' "$pid" 300 >/dev/null || fail "no start-up report came up: $(cat "$work/out")"
wait_gone "$pid" 300 || fail "the unattended start-up report did not close by itself"
reap "$pid"
[[ $code -eq 1 ]] || fail "the unattended start-up ended with exit code $code, expected 1"
check_startup_failure "absent/painel.fdb"
grep -q "modes: ticket refresh, unattended (start-up retry 2 s)$" "$work/err" || fail "modes: $(said)"
echo "unattended start-up report: closed by itself, exit code 1; $(sed -n 2p "$work/err")"

write_settings "$work/attended.conf" "[database]" "path = $work/absent/painel.fdb" "[panel]" "startup_retry = 2"
start_panel "$work/attended.conf"
wait_window '^Application Error$' "$pid" 300 >/dev/null ||
    fail "no start-up report came up (attended): $(cat "$work/out")"
sleep 4
kill -0 "$pid" 2>/dev/null || fail "the attended start-up report closed by itself"
# Said while the report waits for a person.
check_startup_failure "absent/painel.fdb"
stop_process "$pid"
echo "attended start-up report: still up after twice startup_retry, its line said"

# A table the panel reads is missing.
"$tool" create "$work/no-table.fdb" >/dev/null 2>&1 &&
    "$tool" sql "$work/no-table.fdb" "drop table TBL_CONFIGURACAO" >/dev/null 2>&1 ||
    fail "could not make a database without TBL_CONFIGURACAO"
write_settings "$work/no-table.conf" "[database]" "path = $work/no-table.fdb" \
    "[panel]" "unattended = true" "startup_retry = 1"
start_panel "$work/no-table.conf"
wait_gone "$pid" 300 || fail "the start-up without TBL_CONFIGURACAO did not end by itself"
reap "$pid"
check_startup_failure TBL_CONFIGURACAO
echo "a missing table: $(sed -n 2p "$work/err")"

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
    start_panel "$1"
    local panel=$pid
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
    # One that has ended already is found out by its exit code.
    kill -TERM "$panel" || true
    reap "$panel"
    [[ $code -eq 0 ]] || fail "the panel ended with exit code $code"
    check_lost_server
}

# The lost server in the journal: the start line, one line for each failure
# of a tick (never the same twice, though the ticks failed every second
# until the boxes came up and after), one when the list's refresh runs
# cleanly again; STATUS= from showing to unreachable and back. No password.
check_lost_server() {
    grep -qx "painel: version .*; database $database (server, user SYSDBA); settings .*; modes: .*" "$work/err" ||
        fail "no start line: $(said)"
    grep -q "^painel: error in list refresh: [A-Za-z]*: ." "$work/err" || fail "no line for the lost server: $(said)"
    [[ -z "$(grep "^painel: error in " "$work/err" | sort | uniq -d)" ]] || fail "a failure said twice: $(said)"
    grep -q "^painel: list refresh runs cleanly again (failing since [0-9:]*)$" "$work/err" ||
        fail "no line for the server back: $(said)"
    [[ "$(grep -m 1 "^STATUS=" "$work/notified")" == "STATUS=showing painel.fdb" ]] ||
        fail "the first STATUS= is not showing painel.fdb: $(said)"
    grep -q "^STATUS=database unreachable since [0-9:]*: ." "$work/notified" ||
        fail "no STATUS=database unreachable: $(said)"
    [[ "$(grep "^STATUS=" "$work/notified" | tail -n 1)" == "STATUS=showing painel.fdb" ]] ||
        fail "the last STATUS= is not showing painel.fdb: $(said)"
    ! grep -qF -- "$password" "$work/err" "$work/notified" || fail "the password was written out"
}
# What the last panel said, for the test's log.
show_said() {
    grep -v "^painel: version" "$work/err" | sed 's/^/    /' || true
    grep "^STATUS=" "$work/notified" | sed 's/^/    /' || true
}

write_settings "$work/server-unattended.conf" "[database]" "path = $database" "user_name = SYSDBA" \
    "password = \"$password\"" "[panel]" "unattended = true"
boxes_after_recovery "$work/server-unattended.conf" 300
[[ "$left" == 0 ]] || fail "unattended: $left error boxes still up after the server came back"
echo "unattended: the ticks' error boxes closed once the server was back; said:"
show_said

write_settings "$work/server-attended.conf" "[database]" "path = $database" "user_name = SYSDBA" \
    "password = \"$password\""
boxes_after_recovery "$work/server-attended.conf" 50
((left > 0)) || fail "attended: the error boxes closed by themselves"
echo "attended: $left error boxes wait for a person after the server came back; said:"
show_said
exit 0
