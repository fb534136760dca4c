# What the end-to-end scripts here share; sourced by them, not run. A
# scratch folder, the processes a script starts (stopped by their PIDs when
# it ends), and a stand-in service manager.

work=$(mktemp -d)
started=()
cleanup() {
    local pid
    for pid in "${started[@]}"; do kill "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    exit 1
}

# Binds the service manager's socket (the listener prints each message it
# gets as a line of output_file, and "PID MESSAGE" lines, the sender's
# process id, to SOCKET.senders); a command prefix runs it as another user.
start_listener() {  # listener, socket, output_file, [prefix...]
    "${@:4}" "$1" "$2" "$2.senders" >"$3" &
    started+=($!)
    for ((i = 0; i < 100; i++)); do
        [[ -S "$2" ]] && return 0
        sleep 0.05
    done
    fail "the stand-in service manager did not start"
}

# Waits (at most 60 s) for a heartbeat; true when the first message other
# than a STATUS= text was READY=1. False at once when the process named ends.
wait_ready() {  # output_file, pid
    for ((i = 0; i < 600; i++)); do
        if grep -qx WATCHDOG=1 "$1"; then
            [[ "$(grep -v '^STATUS=' "$1" | head -n 1)" == READY=1 ]]
            return
        fi
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

wait_gone() {  # pid, tenths of a second
    for ((i = 0; i < $2; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}
