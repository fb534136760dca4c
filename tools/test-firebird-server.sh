#!/usr/bin/env bash
# A Firebird 3 server of the tests' own, run as the current user and kept
# entirely inside STATE_DIR, so that a test run on a machine that also serves
# a shop (or a developer's own server) neither reads nor changes anything of
# the system's Firebird:
#
#   tools/test-firebird-server.sh start|stop|restart|status STATE_DIR
#
# STATE_DIR holds the instance's root (configuration and links to the
# packaged plugins and messages), its lock and temporary folders, its own
# security database, and:
#   port             the loopback port it listens on (kept across restarts)
#   sysdba.password  SYSDBA's password, made at random for this instance (0600)
#   pid              the server's process id while it runs
#   databases/       the folder for the tests' server databases
#   server.out, root/firebird*.log  what the server said
#
# stop signals only the recorded process, and only while it is still this
# instance's server.
set -euo pipefail

server=/usr/sbin/firebird
isql=/usr/bin/isql-fb
host=127.0.0.1
start_seconds=30
# A healthy server ends within a second of SIGTERM; Firebird 3 now and then
# leaves one hanging in its shutdown, which only SIGKILL ends.
stop_seconds=5
# Below the kernel's ephemeral range, so outgoing connections rarely hold one.
first_port=20000
port_count=10000

usage() {
  echo "usage: $0 start|stop|restart|status STATE_DIR" >&2
  exit 2
}
fail() {
  echo "error: $*" >&2
  exit 1
}

(($# == 2)) || usage
action=$1
case "$action" in start | stop | restart | status) ;; *) usage ;; esac
[[ -n "$2" ]] || usage

if [[ "$action" == start || "$action" == restart ]]; then
  mkdir -p -m 0700 -- "$2"
fi
[[ -d "$2" ]] || {
  [[ "$action" == start || "$action" == restart ]] && fail "no folder $2"
  echo "Test Firebird server: not running (no folder $2)."
  [[ "$action" == stop ]] && exit 0
  exit 3
}
state=$(cd -- "$2" && pwd -P)
# The path goes into the server's configuration files, whose syntax gives
# these characters a meaning of their own.
if [[ "$state" == *[$'\n'\#\;\"\'\$=\{\}]* ]]; then
  fail "the state folder's path may not contain newlines or any of # ; \" ' \$ = { }: $state"
fi

root=$state/root
lock=$state/lock
tmp=$state/tmp
databases=$state/databases
security_db=$state/security3.fdb
password_file=$state/sysdba.password
port_file=$state/port
pid_file=$state/pid
out_file=$state/server.out

# What the server and the tools see: this instance's root, locks and
# temporary files, nothing of the caller's Firebird settings.
# FIREBIRD_BOOT_BUILD makes every folder the packaged build fixed at compile
# time (log, security database, plugins, messages) relative to FIREBIRD, so
# nothing is written to the system's /var/log/firebird either.
instance_env=(
  env -u ISC_USER -u ISC_PASSWORD -u FIREBIRD_MSG
  FIREBIRD="$root" FIREBIRD_LOCK="$lock" FIREBIRD_TMP="$tmp" FIREBIRD_BOOT_BUILD=1
)

listening() {
  # bash's own /dev/tcp: no dependency on ss or netcat.
  (exec 3<>"/dev/tcp/$host/$1") 2>/dev/null
}

recorded_pid() {
  local pid
  [[ -s "$pid_file" ]] || return 1
  pid=$(<"$pid_file")
  [[ "$pid" =~ ^[1-9][0-9]*$ ]] || return 1
  printf '%s' "$pid"
}

# True while pid is a firebird server started with this instance's root:
# a pid the system has given to another process since is never signalled.
is_ours() {
  local pid=$1 exe
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  [[ "$exe" == "$server" ]] || return 1
  tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -Fxq -- "FIREBIRD=$root"
}

running_pid() {
  local pid
  pid=$(recorded_pid) || return 1
  is_ours "$pid" || return 1
  printf '%s' "$pid"
}

show_output() {
  local file
  for file in "$out_file" "$root"/firebird*.log; do
    if [[ -s "$file" ]]; then
      echo "--- last lines of $file:" >&2
      tail -n 20 "$file" >&2
    fi
  done
}

# The packaged plugins, character sets and messages in the root; the
# configuration is this instance's own. The engine refuses a plugin or
# character set module that it reached through a symbolic link, so those
# are copied (again only when the package changed them).
make_root() {
  local system entry file
  for system in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0 /usr/lib64/firebird /opt/firebird; do
    [[ -d "$system/plugins" && -e "$system/firebird.msg" ]] && break
  done
  [[ -d "$system/plugins" ]] || fail "no Firebird 3 plugins folder found; install firebird3.0-server."
  mkdir -p -m 0700 "$root" "$lock" "$tmp" "$databases"
  for entry in plugins intl; do
    mkdir -p "$root/$entry"
    for file in "$system/$entry"/*; do
      [[ -f "$file" ]] || continue
      cmp -s -- "$file" "$root/$entry/${file##*/}" || cp -fL -- "$file" "$root/$entry/"
    done
  done
  for entry in lib UDF firebird.msg plugins.conf; do
    if [[ -e "$system/$entry" ]]; then
      ln -sfn -- "$(readlink -f "$system/$entry")" "$root/$entry"
    fi
  done
  local port=$1
  cat >"$root/firebird.conf" <<EOF
# This test instance only: loopback, its own port and security database.
ServerMode = Super
RemoteBindAddress = $host
RemoteServicePort = $port
SecurityDatabase = $security_db
TempDirectories = $tmp
UdfAccess = None
ExternalFileAccess = None
EOF
  cat >"$root/databases.conf" <<EOF
security.db = $security_db
{
	RemoteAccess = false
}
EOF
}

# A fresh security database whose SYSDBA has a password made for this
# instance. The password reaches isql through a pipe, never a command line.
make_security_db() {
  [[ -s "$security_db" && -s "$password_file" ]] && return 0
  [[ -x "$isql" ]] || fail "$isql not found; install firebird3.0-utils."
  rm -f -- "$security_db" "$password_file"
  local password output
  password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
  if ! output=$(printf "create database '%s' user 'SYSDBA';\ncreate user SYSDBA password '%s' using plugin Srp;\ncommit;\n" \
    "$security_db" "$password" | "${instance_env[@]}" ISC_USER=SYSDBA "$isql" -q -b 2>&1); then
    rm -f -- "$security_db"
    fail "could not make the security database $security_db: ${output//$password/<password>}"
  fi
  (umask 077 && printf '%s\n' "$password" >"$password_file.tmp")
  mv -f -- "$password_file.tmp" "$password_file"
}

pick_port() {
  local port tries
  for ((tries = 0; tries < 50; tries++)); do
    port=$((first_port + (RANDOM * 32768 + RANDOM) % port_count))
    if ! listening "$port"; then
      printf '%s' "$port"
      return 0
    fi
  done
  fail "no free port found between $first_port and $((first_port + port_count - 1))."
}

# True when pid holds the listening socket on port (another program may
# have taken the port between the check and the server's bind).
owns_port() {
  local pid=$1 hex _ local state inode fd
  hex=$(printf '%04X' "$2")
  while read -r _ local _ state _ _ _ _ _ inode _; do
    [[ "$state" == 0A && "${local#*:}" == "$hex" ]] || continue
    for fd in "/proc/$pid/fd"/*; do
      [[ "$(readlink "$fd" 2>/dev/null)" == "socket:[$inode]" ]] && return 0
    done
  done </proc/net/tcp
  return 1
}

# Starts the server on port; true once it listens there, false if it ended
# first or someone else holds the port (the server would wait for it).
launch() {
  local port=$1 pid i taken=0
  make_root "$port"
  : >"$out_file"
  (
    # A server that outlives its caller (restarted by a test) must hold
    # none of the caller's descriptors, such as a test runner's pipe.
    for fd in /proc/"$BASHPID"/fd/*; do
      fd=${fd##*/}
      if ((fd > 2)); then eval "exec $fd>&-"; fi
    done
    exec "${instance_env[@]}" "$server" </dev/null >>"$out_file" 2>&1
  ) &
  pid=$!
  printf '%s\n' "$pid" >"$pid_file"
  for ((i = 0; i < start_seconds * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f -- "$pid_file"
      return 1
    fi
    if owns_port "$pid" "$port"; then
      return 0
    fi
    if listening "$port" && ((++taken > 20)); then
      stop_pid "$pid"
      rm -f -- "$pid_file"
      echo "Port $port was taken by another program while the server started." >&2
      return 1
    fi
    sleep 0.1
  done
  stop_pid "$pid"
  rm -f -- "$pid_file"
  show_output
  fail "the test Firebird server did not listen on $host:$port within ${start_seconds}s."
}

start() {
  local pid port tries
  if pid=$(running_pid); then
    echo "Test Firebird server already running (pid $pid) on $host:$(<"$port_file")."
    return 0
  fi
  rm -f -- "$pid_file"
  [[ -x "$server" ]] || fail "$server not found; install firebird3.0-server."
  # The security database is made before the server holds the lock folder.
  make_root 0
  make_security_db
  if [[ -s "$port_file" ]]; then
    # A restart keeps the port the tests were told.
    port=$(<"$port_file")
    [[ "$port" =~ ^[1-9][0-9]*$ ]] || fail "bad port in $port_file"
    listening "$port" && fail "something else listens on $host:$port (recorded in $port_file)."
    if ! launch "$port"; then
      show_output
      fail "the test Firebird server ended right after starting on $host:$port."
    fi
  else
    # Another program may take a free port before the server binds it.
    for ((tries = 0; ; tries++)); do
      port=$(pick_port)
      launch "$port" && break
      if ((tries == 4)); then
        show_output
        fail "the test Firebird server ended right after starting (last port tried: $port)."
      fi
    done
    printf '%s\n' "$port" >"$port_file"
  fi
  echo "Test Firebird server running (pid $(<"$pid_file")) on $host:$port, state in $state."
}

stop_pid() {
  local pid=$1 i
  kill -TERM "$pid" 2>/dev/null || return 0
  for ((i = 0; i < stop_seconds * 10; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  echo "The test Firebird server (pid $pid) did not end within ${stop_seconds}s of SIGTERM; sending SIGKILL." >&2
  kill -KILL "$pid" 2>/dev/null || return 0
  for ((i = 0; i < 50; i++)); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  fail "the test Firebird server (pid $pid) is still there after SIGKILL."
}

stop() {
  local pid
  if pid=$(running_pid); then
    stop_pid "$pid"
    echo "Test Firebird server (pid $pid) stopped."
  elif pid=$(recorded_pid); then
    echo "Test Firebird server not running (pid $pid is no longer it)."
  else
    echo "Test Firebird server not running."
  fi
  rm -f -- "$pid_file"
}

case "$action" in
  start) start ;;
  stop) stop ;;
  restart)
    stop
    start
    ;;
  status)
    if pid=$(running_pid); then
      echo "Test Firebird server running (pid $pid) on $host:$(<"$port_file")."
    else
      echo "Test Firebird server not running."
      exit 3
    fi
    ;;
esac
