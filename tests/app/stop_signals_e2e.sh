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
set -u
painel=$(realpath "$1")
tool=$(realpath "$2")
runs=${PAINEL_SIGNAL_RUNS:-30}
# A stop must end the process within 2 s plus the database call in
# progress; the demo's calls take milliseconds, the bound leaves room for a
# loaded machine. Past hang_after the run counts as hung.
bound_ms=5000
hang_after_s=20

for need in Xvfb xdotool; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

unset QT_QPA_PLATFORM PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY WAYLAND_DISPLAY
export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA
: >"$PAINEL_CONFIG"
chmod 600 "$PAINEL_CONFIG"
export QT_QPA_PLATFORM=xcb
cd "$work" || exit 1

# Starts an X server of its own; prints its display.
start_x() {
    local fd_file="$work/display.$$.$RANDOM"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    local pid=$!
    for ((i = 0; i < 100; i++)); do
        [[ -s "$fd_file" ]] && break
        sleep 0.05
    done
    [[ -s "$fd_file" ]] || { echo "FAIL: Xvfb did not start" >&2; return 1; }
    echo "$pid :$(tr -d '[:space:]' <"$fd_file")"
}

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
            kill -KILL "$pid" 2>/dev/null
            wait "$pid" 2>/dev/null
            ended_code=hung
            ended_after_ms=$((hang_after_s * 1000))
            return
        fi
        sleep 0.01
    done
    ended_after_ms=$(($(now_ms) - signalled_ms))
    wait "$pid"
    ended_code=$?
}

# Runs go on in subshells: a failure is a line of the output, read at the end.
fail() { echo "FAIL: $*"; }

# One run: start, wait a random moment of 0-3 s, signal, check the ending.
# Prints the time the stop took.
signal_run() {  # signal, display, expected codes ("0" or "0 1"), label
    local signal=$1 display=$2 expected=$3 label=$4
    DISPLAY=$display "$painel" >"$work/out.$BASHPID" 2>&1 &
    local pid=$!
    if ! wait_until_started "$pid"; then
        wait "$pid"
        fail "$label: the panel ended (code $?) before it started: $(cat "$work/out.$BASHPID")"
        return
    fi
    sleep "$((RANDOM % 3)).$((RANDOM % 1000))"
    local signalled
    signalled=$(now_ms)
    kill "-$signal" "$pid"
    wait_end "$pid" "$signalled"
    if [[ "$ended_code" == hung ]]; then
        fail "$label: SIG$signal: still running after ${hang_after_s}s"
    elif [[ " $expected " != *" $ended_code "* ]]; then
        fail "$label: SIG$signal: exit code $ended_code, expected $expected: $(cat "$work/out.$BASHPID")"
    elif ((ended_after_ms > bound_ms)); then
        fail "$label: SIG$signal: took ${ended_after_ms} ms to end"
    fi
    echo "$ended_after_ms" >>"$work/times.$label"
}

report_times() {  # label
    local file="$work/times.$1"
    [[ -s "$file" ]] || return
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
            local pids=()
            for ((k = run; k < run + 2 && k < runs; k++)); do
                signal_run "$signal" "$display" 0 "$label" &
                pids+=($!)
            done
            wait "${pids[@]}"
        done
    done
    report_times "$label"
}

read -r xvfb_pid display < <(start_x) || exit 1

"$tool" demo "$work/demo.fdb" >/dev/null || { echo "FAIL: painel-db demo"; exit 1; }

signal_series embedded "$work/demo.fdb" | tee "$work/embedded.log"

if [[ -n "${PAINEL_TEST_SERVER_HOST:-}" && -n "${PAINEL_TEST_SERVER_PORT:-}" &&
      -n "${PAINEL_TEST_SERVER_PASSWORD:-}" && -n "${PAINEL_TEST_SERVER_DIR:-}" ]]; then
    remote="${PAINEL_TEST_SERVER_HOST}/${PAINEL_TEST_SERVER_PORT}:${PAINEL_TEST_SERVER_DIR}/signals-$$.fdb"
    (
        export PAINEL_PASSWORD=$PAINEL_TEST_SERVER_PASSWORD
        export PAINEL_USER=${PAINEL_TEST_SERVER_USER:-SYSDBA}
        "$tool" demo "$remote" >/dev/null || { echo "FAIL: painel-db demo on the server"; exit 1; }
        signal_series server "$remote"
    ) | tee "$work/server.log"
elif [[ -n "${PAINEL_REQUIRE_SERVER:-}" ]]; then
    echo "FAIL: no test server (PAINEL_TEST_SERVER_HOST, _PORT, _PASSWORD, _DIR)" | tee "$work/server.log"
else
    echo "server part skipped: no test server"
fi

# A stop while the start-up report is up ends with the start-up's code.
export PAINEL_DATABASE="$work/missing.fdb"
for signal in TERM INT HUP; do
    for ((run = 0; run < 3; run++)); do
        DISPLAY=$display "$painel" >/dev/null 2>&1 &
        pid=$!
        for ((i = 0; i < 100; i++)); do
            DISPLAY=$display xdotool search --onlyvisible --name '^Application Error$' >/dev/null 2>&1 && break
            sleep 0.1
        done
        signalled=$(now_ms)
        kill "-$signal" "$pid"
        wait_end "$pid" "$signalled"
        [[ "$ended_code" == 1 ]] ||
            echo "FAIL: start-up report: SIG$signal: exit code $ended_code, expected 1" | tee -a "$work/report.log"
    done
done
echo "start-up report: 9 stops"

# The panel and its X server stopped together: either the stop or the lost
# display comes first; both end the panel without a crash.
export PAINEL_DATABASE="$work/demo.fdb"
for ((run = 0; run < 10; run++)); do
    read -r own_x own_display < <(start_x) || exit 1
    DISPLAY=$own_display "$painel" >/dev/null 2>&1 &
    pid=$!
    wait_until_started "$pid"
    sleep "$((RANDOM % 2)).$((RANDOM % 1000))"
    signalled=$(now_ms)
    kill -TERM "$pid" "$own_x"
    wait_end "$pid" "$signalled"
    wait "$own_x" 2>/dev/null
    [[ "$ended_code" == 0 || "$ended_code" == 1 ]] ||
        echo "FAIL: panel and X server together: exit code $ended_code" | tee -a "$work/together.log"
done
echo "panel and X server stopped together: 10 runs"

# No stopped panel left the lock files held: the database opens at once.
if ! timeout 20 "$tool" senha "$work/demo.fdb" next >/dev/null; then
    echo "FAIL: the database no longer opens after the stops" | tee -a "$work/together.log"
fi

if cat "$work"/*.log 2>/dev/null | grep -q '^FAIL'; then
    echo "some runs failed"
    exit 1
fi
echo "every stop ended as expected"
exit 0
