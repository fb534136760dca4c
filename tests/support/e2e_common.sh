# shellcheck shell=bash disable=SC2034 # it sets variables its scripts read
# What every end-to-end script shares; sourced (by bash) at its start, not
# run. It sets the strict mode, makes the scratch folder $work, and keeps
# the processes the script starts (track) so that they are stopped, by
# their ids, and the folder removed whenever the script ends: passed,
# failed, or stopped by a signal.
#
# Under set -e a command whose failure the script expects is written where
# the shell does not end on it: in an if, before || or &&, or with its code
# kept (code=0; cmd || code=$?). A real failure ends the script through
# fail, with a line that says what went wrong; a command that ends it
# unforeseen is named in a FAIL line at the end.
set -Eeuo pipefail

work=$(mktemp -d)

# "PID:START" for each process to stop at the end. The start time (in clock
# ticks after boot) tells the process from a later one that the system gave
# the same id once the first had ended.
started=()
# Functions the clean-up calls after the processes are stopped and before
# the scratch folder goes (a server to stop, a file system to unmount).
at_exit=()

# The last command that failed where set -e ends the script, and whether a
# FAIL line has said why the script fails.
last_error=""
failure_said=""
trap 'last_error="${BASH_SOURCE[0]##*/}:$LINENO: $BASH_COMMAND (exit code $?)"' ERR

# Says what went wrong and lets the script go on (to fail at its end);
# fail ends it at once.
failure() {
    echo "FAIL: $*"
    failure_said=1
}

fail() {
    failure "$@"
    exit 1
}

skip() {
    echo "SKIP: $*"
    exit 77
}

# Skips the test when a program it needs is not installed.
need() {  # program...
    local program
    for program; do
        command -v "$program" >/dev/null 2>&1 || skip "$program is not installed"
    done
}

# The start time of a running process; fails when there is none.
process_start() {  # pid
    local stat fields
    { read -r stat <"/proc/$1/stat"; } 2>/dev/null || return 1
    # The name in parentheses may hold spaces; the fields after it do not.
    read -ra fields <<<"${stat##*) }"
    [[ "${fields[0]}" != Z ]] || return 1
    echo "${fields[19]}"
}

# Stops the processes at the end of the script (see started).
track() {  # pid...
    local pid start
    for pid; do
        if start=$(process_start "$pid"); then
            started+=("$pid:$start")
        fi
    done
}

# True while the tracked process runs (it is the same one, and no zombie).
still_running() {  # "PID:START"
    [[ "$(process_start "${1%%:*}" 2>/dev/null)" == "${1#*:}" ]]
}

cleanup() {
    local status=$?
    # Nothing here may end the clean-up half-way or change the exit code.
    set +e
    trap - ERR
    if ((status != 0 && status != 77)) && [[ -z "$failure_said" ]]; then
        echo "FAIL: ended with exit code $status${last_error:+ at $last_error}"
    fi
    local entry hook i left
    for entry in "${started[@]}"; do
        still_running "$entry" && kill -TERM "${entry%%:*}" 2>/dev/null
    done
    # A process that has not ended 5 s after SIGTERM is killed.
    for ((i = 0; i < 50; i++)); do
        left=0
        for entry in "${started[@]}"; do
            still_running "$entry" && left=1
        done
        ((left)) || break
        sleep 0.1
    done
    for entry in "${started[@]}"; do
        still_running "$entry" && kill -KILL "${entry%%:*}" 2>/dev/null
    done
    for hook in "${at_exit[@]}"; do
        "$hook"
    done
    rm -rf "$work"
}
trap cleanup EXIT
# A stop from outside (ctest, a user's Ctrl-C) ends the script through the
# clean-up, like any other end.
trap 'failure "stopped by SIGHUP"; exit 129' HUP
trap 'failure "stopped by SIGINT"; exit 130' INT
trap 'failure "stopped by SIGTERM"; exit 143' TERM

# Runs a command every tenth of a second until it succeeds; false when it
# has not within the time given.
wait_until() {  # tenths of a second, command...
    local tenths=$1 i
    shift
    for ((i = 0; i < tenths; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# Waits for a process to end; false when it still runs after the time
# given.
wait_gone() {  # pid, tenths of a second
    local i
    for ((i = 0; i < $2; i++)); do
        kill -0 "$1" 2>/dev/null || return 0
        sleep 0.1
    done
    return 1
}

# Waits for a process this shell started to end and sets code to its exit
# code, whatever it is.
reap() {  # pid
    code=0
    wait "$1" || code=$?
}

# Stops a process this shell started, now: SIGTERM, SIGKILL after 2 s;
# waits for it. How it ends does not matter.
stop_process() {  # pid
    kill -TERM "$1" 2>/dev/null || true
    wait_gone "$1" 20 || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# Starts an X server of its own on a display that no other uses (the
# server picks it), tracked; sets display (":N") and x_server (its id).
start_x() {  # [screen, default 1024x768x24]
    local display_file
    display_file=$(mktemp -p "$work" display.XXXXXX)
    Xvfb -displayfd 3 -screen 0 "${1:-1024x768x24}" -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
    x_server=$!
    track "$x_server"
    wait_until 50 test -s "$display_file" || fail "Xvfb did not start"
    display=":$(tr -d '[:space:]' <"$display_file")"
}

# The id of the first visible window of that name (a regular expression) on
# $DISPLAY; false when there is none.
window_id() {  # name
    local ids
    ids=$(xdotool search --onlyvisible --name "$1" 2>/dev/null) || return 1
    [[ -n "$ids" ]] || return 1
    echo "${ids%%$'\n'*}"
}

# Waits for a window of that name while the process runs; prints its id.
# False at once when the process ends without it.
wait_window() {  # name, pid, tenths of a second
    local i
    for ((i = 0; i < $3; i++)); do
        window_id "$1" && return 0
        kill -0 "$2" 2>/dev/null || return 1
        sleep 0.1
    done
    return 1
}

# Confirms a box the way a user at the counter would: focus it, press
# Return.
confirm_box() {  # window id
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers Return || fail "xdotool could not press Return"
}

# A settings file of those lines (none: an empty one) that only its owner
# may read, as the programs want of a file that may hold a password.
write_settings() {  # file, line...
    local file=$1
    shift
    if (($# > 0)); then
        printf '%s\n' "$@" >"$file"
    else
        : >"$file"
    fi
    chmod 600 "$file"
}

# A stand-in service manager: binds the socket (the listener prints each
# message it gets as a line of output_file, and "PID MESSAGE" lines, the
# sender's process id, to SOCKET.senders), tracked; sets listener_pid. A
# command prefix runs it as another user.
start_listener() {  # listener, socket, output_file, [prefix...]
    "${@:4}" "$1" "$2" "$2.senders" >"$3" &
    listener_pid=$!
    track "$listener_pid"
    wait_until 50 test -S "$2" || fail "the stand-in service manager did not start"
}

# Waits (at most 60 s) for a heartbeat; true when the first message other
# than a STATUS= text was READY=1. False at once when the process named ends.
wait_ready() {  # output_file, pid
    local i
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
