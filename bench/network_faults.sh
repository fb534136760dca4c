#!/usr/bin/env bash
# The panel while the network or the server stalls for a minute: the
# end-to-end test tests/app/network_faults_e2e.sh (a network namespace, a
# Firebird server, an X server and a panel of its own; nftables drops the
# panel's packets) with 60 s faults and a 30-row list, once with
# ticket = live (a drop, a stopped server, SIGTERM during a drop) and once
# with ticket = refresh (a drop, a stopped server, attended: the box).
# Prints bench/run's ROW lines, one per figure; with --table, a table of
# them. Nothing here checks the figures against the targets (the Note
# column names them). Needs root, like the test; without it says so in a row.
#
#   bench/network_faults.sh [--table] [BUILD_DIR]     (default: build, built already:
#                                                    painel painel-db ticket_reference
#                                                    notify_listener)
#
# PAINEL_FAULT_SECONDS and PAINEL_FAULT_ROWS change the fault's length
# (60) and the rows (30). A run takes about 8 minutes when the panel keeps
# its promises, up to 20 when it does not.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
table=""
if [[ "${1:-}" == --table ]]; then
    table=1
    shift
fi
build=$(cd "${1:-build}" && pwd)
export PAINEL_FAULT_SECONDS=${PAINEL_FAULT_SECONDS:-60} PAINEL_FAULT_ROWS=${PAINEL_FAULT_ROWS:-30}
export PAINEL_FAULT_FIGURES_ONLY=1
fault=$PAINEL_FAULT_SECONDS
rows=$PAINEL_FAULT_ROWS

test_script=(tests/app/network_faults_e2e.sh "$build/painel" "$build/painel-db"
    "$build/tests/deploy/ticket_reference" tools/test-firebird-server.sh
    "$build/tests/deploy/notify_listener" tests/support/screen_watch.py)

# One run of the test; its "figure: CASE: NAME VALUE" lines become ROW
# lines (figure, ours, peer, ratio, spread, note).
measure() {  # ticket mode, cases
    local log code=0
    log=$(mktemp)
    PAINEL_FAULT_TICKET=$1 PAINEL_FAULT_CASES=$2 bash "${test_script[@]}" >"$log" 2>&1 || code=$?
    if ((code == 77)); then
        printf 'ROW\tnetwork faults, ticket %s\tskipped\t-\t-\t\t%s\n' "$1" "$(grep -m1 '^SKIP' "$log")"
        rm -f "$log"
        return
    fi
    # A missed promise fails the test; here it is only a figure.
    grep -v '^figure: ' "$log" | sed 's/^/    /' >&2 || true
    local case_name name value fault_name figure note
    while read -r _ case_name name value; do
        case_name=${case_name%:}
        case "$case_name" in
            drop) fault_name="${fault} s drop, ${rows} rows, ticket $1" ;;
            stop) fault_name="server stopped ${fault} s, ${rows} rows, ticket $1" ;;
            term) fault_name="SIGTERM 10 s into a ${fault} s drop, ticket $1" ;;
            box) fault_name="${fault} s drop, ${rows} rows, attended, ticket $1" ;;
        esac
        case "$name" in
            healthy-longest-freeze-s) figure="longest screen freeze before the fault" note="a healthy panel changes every second" ;;
            longest-freeze-s) figure="longest screen freeze" note="target under 6 s" ;;
            stale-mark-after-s) figure="stale mark after the fault's start" note="target within 10 s" ;;
            current-ticket-after-return-s)
                figure="new number shown after the fault's end"
                if [[ "$1" == live ]]; then note="target within 5 s"; else note="target at the next list wrap (${rows} s)"; fi ;;
            exit-after-sigterm-s) figure="exit after SIGTERM" note="target within 2 s" ;;
            exit-after-return-s) figure="exit after the network's return" note="" ;;
            exit-code) figure="exit code" note="target 0" ;;
            box-after-s) figure="box after the fault's start" note="target within 10 s" ;;
            *) figure=$name note="" ;;
        esac
        [[ "$value" =~ ^([0-9.]+)(.*)$ && "$name" == *-s ]] && value="${BASH_REMATCH[1]} s${BASH_REMATCH[2]}"
        printf 'ROW\t%s: %s\t%s\t-\t-\t\t%s\n' "$fault_name" "$figure" "$value" "$note"
    done < <(grep '^figure: ' "$log")
    rm -f "$log"
}

rows_out=$(mktemp)
trap 'rm -f "$rows_out"' EXIT
measure live "drop stop term" >>"$rows_out"
measure refresh "drop stop box" >>"$rows_out"
if [[ -n "$table" ]]; then
    printf '%s; %s cores; %s; load average at the end %s\n\n' "build $build" "$(nproc)" \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(cut -d' ' -f1-3 /proc/loadavg)"
    printf '| Figure | Measured | Note |\n|---|---|---|\n'
    awk -F'\t' '{ printf "| %s | %s | %s |\n", $2, $3, $7 }' "$rows_out"
else
    cat "$rows_out"
fi
