#!/usr/bin/env bash
# Starts the Debian Firebird 3 server on 127.0.0.1:3050 unless something is
# already listening there. Made for machines without an init system (CI,
# containers), where installing the package does not start the server.
#
# The server runs as the "firebird" account, as the packaged service does, so
# a database it creates belongs to that account and must lie in a folder the
# account can write (see PAINEL_TEST_SERVER_DIR in ./run-tests).
set -euo pipefail

host=127.0.0.1
port=3050
wait_seconds=${FIREBIRD_START_TIMEOUT:-30}
server=/usr/sbin/firebird
conf=/etc/firebird/3.0/firebird.conf
lock_dir=/tmp/firebird
log_file=/var/log/firebird/painel-server.log
pid_file=/run/firebird3.0/painel-server.pid
run_user=firebird

listening() {
  # bash's own /dev/tcp: no dependency on ss or netcat.
  (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null
}

if listening; then
  echo "Firebird server already listening on $host:$port."
  exit 0
fi

if ((EUID != 0)); then
  if command -v sudo >/dev/null 2>&1; then
    exec sudo --preserve-env=FIREBIRD_START_TIMEOUT "$0" "$@"
  fi
  echo "error: starting the Firebird server needs root (or sudo)." >&2
  exit 1
fi

if [[ ! -x "$server" ]]; then
  echo "error: $server not found; install firebird3.0-server (tools/install-deps.sh tests)." >&2
  exit 1
fi
if ! id "$run_user" >/dev/null 2>&1; then
  echo "error: the account '$run_user' that the server runs as does not exist." >&2
  exit 1
fi

# Only loopback: the test server must never be reachable from outside.
current_bind=$(sed -n 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=[[:space:]]*\([^[:space:]#]*\).*/\1/p' "$conf" | tail -n 1)
if [[ "$current_bind" != "$host" ]]; then
  echo "Setting RemoteBindAddress = $host in $conf (was: ${current_bind:-unset})."
  sed -i 's/^[[:space:]]*RemoteBindAddress[[:space:]]*=.*$/#&/' "$conf"
  printf '\n# Loopback only (set by painel tools/start-firebird-server.sh).\nRemoteBindAddress = %s\n' "$host" >>"$conf"
fi

# What systemd-tmpfiles and the init script would otherwise prepare.
install -d -o "$run_user" -g "$run_user" -m 0770 "$lock_dir"
install -d -o "$run_user" -g "$run_user" -m 0770 "$(dirname "$pid_file")"
install -d -o "$run_user" -g "$run_user" -m 0770 "$(dirname "$log_file")"
# Lock files left by earlier root processes would keep the server out.
find "$lock_dir" -maxdepth 1 -type f ! -user "$run_user" -exec chown "$run_user:$run_user" {} + 2>/dev/null || true

# The system server uses the system's configuration, whatever a client
# process that starts it has pointed these at.
unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP
# A pid file left by a server that was stopped would read as a failed start.
rm -f "$pid_file"
echo "Starting $server as $run_user (log: $log_file)."
start-stop-daemon --start --quiet --background \
  --chuid "$run_user:$run_user" --chdir /var/lib/firebird \
  --make-pidfile --pidfile "$pid_file" --oknodo \
  --output "$log_file" \
  --exec "$server"

for ((i = 0; i < wait_seconds * 5; i++)); do
  if listening; then
    echo "Firebird server listening on $host:$port."
    exit 0
  fi
  if [[ -s "$pid_file" ]] && ! kill -0 "$(cat "$pid_file")" 2>/dev/null; then
    echo "error: the Firebird server exited right after starting; its output:" >&2
    tail -n 20 "$log_file" >&2 || true
    exit 1
  fi
  sleep 0.2
done

echo "error: the Firebird server did not listen on $host:$port within ${wait_seconds}s; its output:" >&2
tail -n 20 "$log_file" >&2 || true
exit 1
