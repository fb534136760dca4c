#!/usr/bin/env bash
# The panel while the network or the server stalls, measured from outside on
# the real binary: a Firebird server, an X server and a panel of the test's
# own, all in a network namespace of the test's own, where nftables drops the
# panel's packets to the server.
#
#   network_faults_e2e.sh PATH/TO/painel PATH/TO/painel-db PATH/TO/ticket_reference \
#       PATH/TO/test-firebird-server.sh PATH/TO/notify_listener PATH/TO/screen_watch.py
#
# The server listens on 127.0.0.1 only. The panel reaches it through
# 127.0.0.2 (nftables rewrites the address), and the fault drops, on the way
# in, every packet of a connection first made to 127.0.0.2: the panel's
# connections go silent the way they do when a cable is pulled, while
# painel-db, on 127.0.0.1, still commits the ticket numbers the panel must
# show once the network is back. The screen is hashed four times a second:
# a healthy panel changes it every second (the list's row), so the longest
# time without a change is the longest freeze. The ticket number is read off
# the screen by comparing the ticket's area (its row of the form), pixel for
# pixel, with the panel's form showing that number (ticket_reference, on an X
# server of its own).
#
# The cases, each one function below:
#   drop_case   every packet dropped for a while, unattended, ticket = live:
#               the screen keeps moving, the stale mark comes (the ticket's
#               area differs from the number's look, and the journal says
#               why) and goes, and the number committed during the drop is
#               shown soon after the network is back;
#   stop_case   the same with the server process stopped (SIGSTOP, SIGCONT);
#   term_case   SIGTERM 10 s into a drop: exit code 0 at once;
#   box_case    attended, ticket = refresh: a box comes during a drop.
# Each prints its figures ("figure: CASE: NAME VALUE" lines, read by
# bench/network_faults.sh) and checks them against the panel's promises:
# the screen never still for 6 s, a box or the stale mark within 10 s of the
# fault, the new number within 5 s of the network's return (ticket = live),
# and a stop ended within 2 s; each with 3 s of room for a machine that runs
# other tests meanwhile (room_ms below).
#
# bench/network_faults.sh runs the same with longer faults, through these
# variables: PAINEL_FAULT_SECONDS (the fault's length, 30), PAINEL_FAULT_ROWS
# (list rows, 5), PAINEL_FAULT_TICKET (live or refresh, for the drop, stop
# and term cases; live), PAINEL_FAULT_CASES (the cases to run, all), and
# PAINEL_FAULT_FIGURES_ONLY=1 (report the figures, check nothing of time,
# wait longer for the recovery).
#
# Skipped (exit code 77) when not run as root, or where network namespaces
# or nftables are not available.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

(($# == 6)) || fail "usage: network_faults_e2e.sh PAINEL PAINEL_DB TICKET_REFERENCE SERVER_SCRIPT LISTENER SCREEN_WATCH"
programs=()
for program; do
    programs+=("$(realpath "$program")")
done
set -- "${programs[@]}"
painel=$1 tool=$2 reference=$3 server_script=$4 listener=$5 screen_watch=$6

# Outside the namespace: check what the test needs and run it again inside a
# network namespace of its own, which ends with it, and a mount namespace
# where the Firebird client's log (/var/log/firebird, which root's client
# library appends each network error to) is a folder of the test's own.
if [[ -z "${PAINEL_FAULT_NAMESPACE:-}" ]]; then
    ((EUID == 0)) || skip "a network namespace of the test's own and nftables need root"
    need unshare ip nft python3 Xvfb xdotool /usr/sbin/firebird
    unshare -n -m --propagation private true 2>/dev/null ||
        skip "network and mount namespaces are not available here (unshare -n -m failed)"
    unshare -n nft add table ip probe 2>/dev/null ||
        skip "nftables does not work in a network namespace here (nft add table failed)"
    PAINEL_FAULT_NAMESPACE=1 unshare -n -m --propagation private -- bash "${BASH_SOURCE[0]}" "$@" &
    inside=$!
    track "$inside"
    reap "$inside"
    exit "$code"
fi

fault_s=${PAINEL_FAULT_SECONDS:-30}
rows=${PAINEL_FAULT_ROWS:-5}
ticket_mode=${PAINEL_FAULT_TICKET:-live}
cases=${PAINEL_FAULT_CASES:-drop stop term box}
figures_only=${PAINEL_FAULT_FIGURES_ONLY:-}
# The promises, in milliseconds.
freeze_limit_ms=6000
sign_limit_ms=10000
current_limit_ms=5000
stop_limit_ms=2000
# Measured from outside, on a machine that runs other tests at the same
# time, a figure may take longer than the panel did by what the machine
# adds: the X server drawing, the screen's hash, a signal delivered late.
# Each promise is checked with this much room, as the stop-signal test
# checks its 2 s stop against 5 s; the figures are printed as measured.
room_ms=3000
# How long after the fault's end the new number may take before the test
# gives up on it: well past the promise, or, for the figures, past what the
# panel took before it kept its promises (up to 111 s).
if [[ -n "$figures_only" ]]; then give_up_s=150; else give_up_s=20; fi
[[ "$ticket_mode" == live || -n "$figures_only" ]] || fail "the targets are for ticket = live"

ip link set lo up
if [[ -d /var/log/firebird ]]; then
    mount -t tmpfs -o size=16m,mode=0770 painel-test-log /var/log/firebird || fail "no log folder of its own"
fi
# The X servers' socket folder of its own too. An X server picks the first
# display whose abstract socket is free, and this namespace's are all free:
# in the shared folder it would take the name of a display that an X server
# outside already serves, unlinking that server's socket file, and the
# server outside stops answering at its next reset.
mkdir -p /tmp/.X11-unix
mount -t tmpfs -o size=1m,mode=1777 painel-test-x11 /tmp/.X11-unix || fail "no X socket folder of its own"

unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_USER PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work/cache"
export FIREBIRD_LOCK="$work/fblock"
mkdir -m 700 "$work/fblock"
cd "$work"

# The server, with a stopped one let go on first so that it can be stopped.
server_pid() { cat "$work/server/pid" 2>/dev/null; }
stop_own_server() {
    local pid
    pid=$(server_pid) && kill -CONT "$pid" 2>/dev/null
    "$server_script" stop "$work/server" >/dev/null 2>&1
}
at_exit+=(stop_own_server)
"$server_script" start "$work/server" >"$work/server.log" 2>&1 || fail "own server: $(cat "$work/server.log")"
port=$(<"$work/server/port")
password=$(<"$work/server/sysdba.password")
file="$work/server/databases/painel.fdb"
write_settings "$work/tool.conf" "[database]" "user_name = SYSDBA" "password = \"$password\""
writer() { PAINEL_CONFIG="$work/tool.conf" "$tool" "$@"; }
{ writer demo "127.0.0.1/$port:$file" && writer sql "127.0.0.1/$port:$file" \
    "delete from TBL_MEMBROS where MEM_CODIGO > $((rows * 10))"; } >"$work/demo.log" 2>&1 ||
    fail "painel-db demo on the own server: $(cat "$work/demo.log")"

# 127.0.0.2 leads to the server; block drops what comes in on the panel's
# connections, unblock lets it through again. Connections made to
# 127.0.0.1 (painel-db's) are never dropped. The drop is on the way in: one
# on the way out would tell the sender at once (EPERM), which a pulled
# cable does not.
nft -f - <<EOF || fail "nftables rules"
table ip faults {
    chain panel_address {
        type nat hook output priority -100;
        ip daddr 127.0.0.2 tcp dport $port dnat to 127.0.0.1
    }
    chain drop_panel {
        type filter hook input priority 0;
    }
}
EOF
block() { nft add rule ip faults drop_panel ct original ip daddr 127.0.0.2 drop || fail "nft add rule"; }
unblock() { nft flush chain ip faults drop_panel || fail "nft flush chain"; }

write_settings "$work/unattended.conf" "[database]" "path = 127.0.0.2/$port:$file" "user_name = SYSDBA" \
    "password = \"$password\"" "[display]" "ticket = $ticket_mode" "[panel]" "unattended = true"
write_settings "$work/attended.conf" "[database]" "path = 127.0.0.2/$port:$file" "user_name = SYSDBA" \
    "password = \"$password\"" "[display]" "ticket = refresh"

now_ms() { date +%s%3N; }
seconds() { printf '%d.%d' $(($1 / 1000)) $((($1 % 1000) / 100)); }  # milliseconds
# Milliseconds as seconds, or the text given when there is no figure.
seconds_or() {  # ms or "", text
    if [[ -n "$1" ]]; then seconds "$1"; else echo "$2"; fi
}

# The panel's screen, and one for the reference renderings.
start_x
panel_display=$display
start_x
reference_display=$display
export DISPLAY=$panel_display

# The ticket's area ("x y w h") and, in look_of[N], the hash of the area
# showing number N. The number's label is as wide as its text, and the stale
# mark sits beside it: the area is the form's strip across the ticket's row,
# from the screen's left edge to well right of the number, from above the
# label to below it.
declare -A look_of=()
area=""
reference_of() {  # number
    [[ -n "${look_of[$1]:-}" ]] && return
    DISPLAY=$reference_display "$reference" "$1" >"$work/label" 2>"$work/reference.err" &
    local shown_by=$!
    track "$shown_by"
    wait_until 300 test -s "$work/label" || true
    local label
    label=$(head -n 1 "$work/label")
    [[ "$label" =~ ^[0-9]+\ ([0-9]+)\ [1-9][0-9]*\ ([1-9][0-9]*)$ ]] ||
        fail "no reference rendering of $1: $(cat "$work/reference.err")"
    area="0 $((BASH_REMATCH[1] - 30)) 640 $((BASH_REMATCH[2] + 40))"
    local look
    # shellcheck disable=SC2086 # the area's four numbers
    look=$(DISPLAY=$reference_display python3 "$screen_watch" $area) || fail "no look at the reference"
    look_of[$1]=${look##* }
    stop_process "$shown_by"
    rm -f "$work/label"
}

# A panel of those settings, with a stand-in service manager of its own;
# pid is its process id, its stderr goes to $work/err and its messages to
# the service manager to $work/notified.
panels=0
start_panel() {  # settings file
    local socket="$work/notify.$((++panels))"
    start_listener "$listener" "$socket" "$work/notified"
    NOTIFY_SOCKET=$socket PAINEL_CONFIG="$1" "$painel" >"$work/out" 2>"$work/err" &
    pid=$!
    track "$pid"
    wait_until 300 panel_window_up || fail "the panel did not come up: $(cat "$work/err")"
}
# xdotool waits for the X server's answers without a deadline; here every
# call has one, so that a server that stops answering fails the case.
xdo() { timeout 5 xdotool "$@" 2>/dev/null; }
panel_window_up() { kill -0 "$pid" 2>/dev/null && xdo search --onlyvisible --name '^REZEDUR VELMORANTE$' >/dev/null; }
said() { echo "stderr: $(cat "$work/err"); notified: $(grep -v '^WATCHDOG=1$' "$work/notified" | paste -sd'|')"; }
# What the panel said, for the test's log.
show_said() {
    grep -v "^painel: version" "$work/err" | sed 's/^/    /' || true
    grep "^STATUS=" "$work/notified" | sed 's/^/    /' || true
}
# Stops the panel; it must end with exit code 0 (one that has ended already
# is found out by its exit code).
end_panel() {
    kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid" 100 || kill -KILL "$pid" 2>/dev/null || true
    reap "$pid"
    [[ $code -eq 0 ]] || failure "the panel ended with exit code $code: $(said)"
}

# The screen's looks, four a second, in $work/looks: "ms whole area".
start_looking() {
    # shellcheck disable=SC2086 # the area's four numbers
    python3 "$screen_watch" $area 0.25 >"$work/looks" &
    looker=$!
    track "$looker"
    wait_until 50 test -s "$work/looks" || fail "no look at the screen"
}
stop_looking() { stop_process "$looker"; }
# The time of the first look at or after a time whose area is that
# number; false when there is none (yet).
first_showing() {  # number, ms
    awk -v since="$2" -v want="${look_of[$1]}" '$1 >= since && $3 == want { print $1; found = 1; exit }
        END { exit !found }' "$work/looks"
}
# The time of the first look at or after a time whose area is none of
# those numbers (the stale mark, or anything else over the number).
first_unlike() {  # ms, number...
    local since=$1 wanted="" number
    shift
    for number; do wanted+=" ${look_of[$number]}"; done
    awk -v since="$since" -v wanted="$wanted" '
        BEGIN { n = split(wanted, list, " "); for (i = 1; i <= n; i++) known[list[i]] = 1 }
        $1 >= since && !($3 in known) { print $1; found = 1; exit }
        END { exit !found }' "$work/looks"
}
# The longest time between two changes of the whole screen from one time to
# another, and when it began (ms after the first time); a screen still at
# the end counts up to the end.
longest_freeze() {  # from ms, to ms
    awk -v from="$1" -v to="$2" '
        function still(until) { if (until - changed > longest) { longest = until - changed; began = changed - from } }
        $1 < from || $1 > to { next }
        !started { started = 1; changed = $1; last = $2; next }
        $2 != last { still($1); changed = $1; last = $2 }
        END { still(to); print longest + 0, began + 0 }' "$work/looks"
}
# Waits (polling the looks) for the number from a time on, until that many
# seconds after it; sets shown_at. The deadline is the clock's: each look
# through the growing file takes a while.
wait_showing() {  # number, ms, seconds
    local until=$(($2 + $3 * 1000))
    while (($(now_ms) < until)); do
        shown_at=$(first_showing "$1" "$2") && return 0
        kill -0 "$pid" 2>/dev/null || return 1
        sleep 0.1
    done
    shown_at=$(first_showing "$1" "$2")
}
# Sets the ticket number, through 127.0.0.1 (never dropped).
set_ticket() {  # number
    writer senha "127.0.0.1/$port:$file" "$1" >>"$work/writer.log" 2>&1 || fail "painel-db senha $1: $(cat "$work/writer.log")"
}

figure() {  # case, name, value
    echo "figure: $1: $2 $3"
}
# Checks a figure (ms) against a promise and the room a loaded machine
# adds, unless only figures are asked for.
promise() {  # what, ms, limit ms
    [[ -n "$figures_only" ]] && return
    (($2 < $3 + room_ms)) ||
        failure "$1: $(seconds "$2") s, promised under $(seconds "$3") s (checked with $(seconds "$room_ms") s of room)"
}

# A panel on number $1, healthy, watched; sets fault_at once the fault is
# made by the command given. A failure to show the number at all before the
# fault means the comparison with the reference does not work.
healthy_then() {  # number, command...
    local number=$1
    shift
    reference_of "$number"
    start_looking
    local since
    since=$(now_ms)
    wait_showing "$number" "$since" 30 || fail "the panel did not show $number while healthy: $(said)"
    sleep 3
    read -r healthy_freeze _ < <(longest_freeze "$since" "$(now_ms)")
    # Four looks a second on a screen that changes every second.
    ((healthy_freeze < 2000)) || fail "the healthy panel was still for $(seconds "$healthy_freeze") s"
    fault_at=$(now_ms)
    "$@"
}

# After a fault: the sign of it (the area unlike both numbers, and the
# journal's line), the new number after the end, the longest freeze. Sets
# the figures of the case.
watch_fault() {  # case, old number, new number, command that ends the fault, command to run after it
    local name=$1 old=$2 new=$3 end_fault=$4 after=$5
    reference_of "$new"
    # The fault's rest (the new number committed meanwhile where it can be).
    local until=$((fault_at + fault_s * 1000))
    while (($(now_ms) < until)); do sleep 0.2; done
    "$end_fault"
    local back_at
    back_at=$(now_ms)
    $after
    local current_ms="" end
    if wait_showing "$new" "$back_at" "$give_up_s"; then
        current_ms=$((shown_at - back_at))
        sleep 2
        end=$(now_ms)
    else
        end=$(now_ms)
    fi
    stop_looking
    local sign_ms=""
    if sign_at=$(first_unlike "$fault_at" "$old" "$new"); then sign_ms=$((sign_at - fault_at)); fi
    local freeze_ms freeze_began
    read -r freeze_ms freeze_began < <(longest_freeze "$fault_at" "$end")
    figure "$name" "healthy-longest-freeze-s" "$(seconds "$healthy_freeze")"
    figure "$name" "longest-freeze-s" "$(seconds "$freeze_ms") (from $(seconds "$freeze_began") s into the fault)"
    figure "$name" "stale-mark-after-s" "$(seconds_or "$sign_ms" none)"
    figure "$name" "current-ticket-after-return-s" "$(seconds_or "$current_ms" ">$give_up_s")"
    promise "$name: the longest freeze" "$freeze_ms" "$freeze_limit_ms"
    if [[ -z "$sign_ms" ]]; then
        [[ -n "$figures_only" ]] || failure "$name: the ticket always looked current during the fault"
    else
        promise "$name: the stale mark" "$sign_ms" "$sign_limit_ms"
    fi
    if [[ -z "$current_ms" ]]; then
        failure "$name: $new not shown within $give_up_s s of the fault's end"
    elif [[ "$ticket_mode" == live ]]; then
        promise "$name: the first current ticket" "$current_ms" "$current_limit_ms"
    fi
    show_said
    grep -q "^painel: error in [a-z ]*: ." "$work/err" || failure "$name: no line for the fault: $(said)"
    grep -q "^STATUS=database unreachable since [0-9:]*: ." "$work/notified" ||
        failure "$name: no STATUS=database unreachable: $(said)"
}

# (a) Every packet dropped; the writer commits the new number meanwhile.
drop_case() {
    set_ticket 11
    start_panel "$work/unattended.conf"
    healthy_then 11 block
    sleep 2
    set_ticket 12
    watch_fault drop 11 12 unblock :
    end_panel
}

# (b) The server stopped; the new number is committed once it goes on.
stop_server() { kill -STOP "$(server_pid)"; }
continue_server() { kill -CONT "$(server_pid)"; }
commit_13() { set_ticket 13; }
stop_case() {
    set_ticket 12
    start_panel "$work/unattended.conf"
    healthy_then 12 stop_server
    watch_fault stop 12 13 continue_server commit_13
    end_panel
}

# (c) SIGTERM 10 s into a drop. A panel that has not ended when the drop
# does is given the network back, for the figures.
term_case() {
    set_ticket 13
    start_panel "$work/unattended.conf"
    healthy_then 13 block
    sleep 10
    local sent_at gone_ms back_ms=""
    sent_at=$(now_ms)
    kill -TERM "$pid"
    if ! wait_gone "$pid" $(((fault_s - 10) * 10)); then
        unblock
        local back_at
        back_at=$(now_ms)
        wait_gone "$pid" "$((give_up_s * 10))" || kill -KILL "$pid"
        back_ms=$(($(now_ms) - back_at))
    fi
    gone_ms=$(($(now_ms) - sent_at))
    stop_looking
    unblock
    reap "$pid"
    figure term "exit-after-sigterm-s" "$(seconds "$gone_ms")"
    figure term "exit-after-return-s" "$(seconds_or "$back_ms" "(ended during the drop)")"
    figure term "exit-code" "$code"
    [[ $code -eq 0 ]] || failure "term: the panel ended with exit code $code: $(said)"
    promise "term: the exit after SIGTERM" "$gone_ms" "$stop_limit_ms"
}

# (d) Attended: a box during a drop.
windows() { { xdo search --onlyvisible --pid "$pid" || true; } | wc -l; }
box_case() {
    set_ticket 13
    start_panel "$work/attended.conf"
    sleep 3
    local before box_ms=""
    before=$(windows)
    fault_at=$(now_ms)
    block
    local until=$((fault_at + fault_s * 1000))
    while (($(now_ms) < until)); do
        if (($(windows) > before)); then
            box_ms=$(($(now_ms) - fault_at))
            break
        fi
        sleep 0.2
    done
    unblock
    figure box "box-after-s" "$(seconds_or "$box_ms" none)"
    if [[ -z "$box_ms" ]]; then
        failure "box: no box within the $fault_s s of the drop"
    else
        promise "box: the box" "$box_ms" "$sign_limit_ms"
    fi
    grep -q "^painel: error in [a-z ]*: ." "$work/err" || failure "box: no line for the box: $(said)"
    end_panel
}

# The numbers' looks, before any panel runs.
for number in 11 12 13; do
    reference_of "$number"
done
echo "a $fault_s s fault, $rows list rows, ticket = $ticket_mode; cases: $cases"
for case_name in $cases; do
    "${case_name}_case"
done
[[ -z "$failure_said" ]] || exit 1
exit 0
