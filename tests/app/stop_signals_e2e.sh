#!/usr/bin/env bash
# Stop signals at random moments, the way a service manager stops a panel:
# the real binary on a real X server, many runs per signal, on an embedded
# database and on the loopback test server. A run fails on any exit code
# other than the expected one, on a crash, and on a stop that takes longer
# than its bound. Then the cases around it: a stop while the start-up
# report is up (exit 1), the panel and its X server stopped together (0 or
# 1, never a crash), and afterwards the database still opens at once, so no
# stopped panel left its lock files held.
#
#   stop_signals_e2e.sh PATH/TO/painel PATH/TO/painel-db
#
# PAINEL_SIGNAL_RUNS sets the runs per signal and database (default 30).
# The server part needs PAINEL_TEST_SERVER_HOST, _PORT, _USER, _PASSWORD and
# _DIR; without them it is skipped, or fails with PAINEL_REQUIRE_SERVER set.
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
runs=${PAINEL_SIGNAL_RUNS:-30}
# A stop must end the process within 2 s plus the database call in
# progress; the demo's calls take milliseconds, the bound leaves room for a
# loaded machine. Past hang_after the run counts as hung.
bound_ms=5000
hang_after_s=20

need Xvfb xdotool

unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY WAYLAND_DISPLAY
export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG"
export QT_QPA_PLATFORM=xcb
cd "$work"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# Waits until the program runs its own code: the stop signals are blocked
# (SIGHUP, SIGINT and SIGTERM are bits 0, 1 and 14 of SigBlk). Before that
# the dynamic loader is still at work and no program can act on a signal.
wait_until_started() {
    local pid=$1
    for ((i = 0; i < 400; i++)); do
        local mask
        mask=$(sed -n 's/^SigBlk:[[:space:]]*//p' "/proc/$pid/status" 2>/dev/null) || return 1
        [[ -z "$mask" ]] && return 1
        (((16#$mask & 0x4003) == 0x4003)) && return 0
        sleep 0.005
    done
    return 1
}

# Waits for pid to end, at most hang_after_s; sets ended_code and
# ended_after_ms (from the signal). Kills a hung process for good.
wait_end() {
    local pid=$1 signalled_ms=$2
    local deadline=$(($(now_ms) + hang_after_s * 1000))
    while kill -0 "$pid" 2>/dev/null; do
        # A zombie has ended; wait reaps it below.
        [[ "$(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null)" == Z ]] && break
        if (($(now_ms) > deadline)); then
            kill -KILL "$pid" 2>/dev/null || true
            wait "$pid" 2>/dev/null || true
            ended_code=hung
            ended_after_ms=$((hang_after_s * 1000))
            return
        fi
        sleep 0.01
    done
    ended_after_ms=$(($(now_ms) - signalled_ms))
    ended_code=0
    wait "$pid" || ended_code=$?
}

# Runs go on in subshells: a failure is a line of the output (failure), read
# at the end.

# One run: start, wait a random moment of 0-3 s, signal, check the ending.
# Prints the time the stop took.
signal_run() {  # signal, display, expected codes ("0" or "0 1"), label
    local signal=$1 display=$2 expected=$3 label=$4
    # Named here: in the redirection below, $BASHPID would be the panel's.
    local out="$work/out.$BASHPID"
    DISPLAY=$display "$painel" >"$out" 2>&1 &
    local pid=$!
    if ! wait_until_started "$pid"; then
        reap "$pid"
        failure "$label: the panel ended (code $code) before it started: $(cat "$out")"
        return
    fi
    sleep "$((RANDOM % 3)).$((RANDOM % 1000))"
    local signalled
    signalled=$(now_ms)
    # A panel that has ended already is found out by its exit code.
    kill "-$signal" "$pid" || true
    wait_end "$pid" "$signalled"
    if [[ "$ended_code" == hung ]]; then
        failure "$label: SIG$signal: still running after ${hang_after_s}s"
    elif [[ " $expected " != *" $ended_code "* ]]; then
        failure "$label: SIG$signal: exit code $ended_code, expected $expected: $(cat "$out")"
    elif ((ended_after_ms > bound_ms)); then
        failure "$label: SIG$signal: took ${ended_after_ms} ms to end"
    fi
    echo "$ended_after_ms" >>"$work/times.$label"
}

report_times() {  # label
    local file="$work/times.$1"
    [[ -s "$file" ]] || return 0
    sort -n "$file" | awk -v label="$1" '
        { t[NR] = $1 }
        END { printf "%s: %d stops, median %d ms, slowest %d ms\n", label, NR, t[int((NR + 1) / 2)], t[NR] }'
}

# Many runs per signal on one database, two panels at a time.
signal_series() {  # label, database
    local label=$1
    export PAINEL_DATABASE=$2
    for signal in TERM INT HUP; do
        for ((run = 0; run < runs; run += 2)); do
            local pids=() pid
            for ((k = run; k < run + 2 && k < runs; k++)); do
                signal_run "$signal" "$screen" 0 "$label" &
                pids+=($!)
            done
            for pid in "${pids[@]}"; do
                wait "$pid" || failure "$label: SIG$signal: a run broke off (code $?)"
            done
        done
    done
    report_times "$label"
}

start_x
screen=$display

"$tool" demo "$work/demo.fdb" >/dev/null || fail "painel-db demo"

signal_series embedded "$work/demo.fdb" | tee "$work/embedded.log" || fail "the embedded runs broke off"

if [[ -n "${PAINEL_TEST_SERVER_HOST:-}" && -n "${PAINEL_TEST_SERVER_PORT:-}" &&
      -n "${PAINEL_TEST_SERVER_PASSWORD:-}" && -n "${PAINEL_TEST_SERVER_DIR:-}" ]]; then
    remote="${PAINEL_TEST_SERVER_HOST}/${PAINEL_TEST_SERVER_PORT}:${PAINEL_TEST_SERVER_DIR}/signals-$$.fdb"
    (
        export PAINEL_PASSWORD=$PAINEL_TEST_SERVER_PASSWORD
        export PAINEL_USER=${PAINEL_TEST_SERVER_USER:-SYSDBA}
        "$tool" demo "$remote" >/dev/null || fail "painel-db demo on the server"
        signal_series server "$remote"
    ) | tee "$work/server.log" || fail "the runs on the server broke off"
elif [[ -n "${PAINEL_REQUIRE_SERVER:-}" ]]; then
    failure "no test server (PAINEL_TEST_SERVER_HOST, _PORT, _PASSWORD, _DIR)" | tee "$work/server.log"
else
    echo "server part skipped: no test server"
fi

# A stop while the start-up report is up ends with the start-up's code.
export PAINEL_DATABASE="$work/missing.fdb"
for signal in TERM INT HUP; do
    for ((run = 0; run < 3; run++)); do
        DISPLAY=$screen "$painel" >/dev/null 2>&1 &
        pid=$!
        track "$pid"
        DISPLAY=$screen wait_window '^Application Error$' "$pid" 100 >/dev/null || true
        signalled=$(now_ms)
        kill "-$signal" "$pid" || true
        wait_end "$pid" "$signalled"
        [[ "$ended_code" == 1 ]] ||
            failure "start-up report: SIG$signal: exit code $ended_code, expected 1" | tee -a "$work/report.log"
    done
done
echo "start-up report: 9 stops"

# The panel and its X server stopped together: either the stop or the lost
# display comes first; both end the panel without a crash.
export PAINEL_DATABASE="$work/demo.fdb"
for ((run = 0; run < 10; run++)); do
    start_x
    DISPLAY=$display "$painel" >/dev/null 2>&1 &
    pid=$!
    track "$pid"
    # One that never started is found out by its exit code.
    wait_until_started "$pid" || true
    sleep "$((RANDOM % 2)).$((RANDOM % 1000))"
    signalled=$(now_ms)
    kill -TERM "$pid" "$x_server" || true
    wait_end "$pid" "$signalled"
    wait "$x_server" 2>/dev/null || true
    [[ "$ended_code" == 0 || "$ended_code" == 1 ]] ||
        failure "panel and X server together: exit code $ended_code" | tee -a "$work/together.log"
done
echo "panel and X server stopped together: 10 runs"

# No stopped panel left the lock files held: the database opens at once.
if ! timeout 20 "$tool" senha "$work/demo.fdb" next >/dev/null; then
    failure "the database no longer opens after the stops" | tee -a "$work/together.log"
fi

if grep -qs '^FAIL' "$work"/*.log; then
    fail "some runs failed"
fi
echo "every stop ended as expected"
exit 0
