#!/usr/bin/env bash
# A lock folder on a file system without room for the engine's lock tables:
# the engine would die of SIGBUS writing into them; the programs refuse to
# open the database instead and say where space is missing. The small file
# systems are mounted in a mount namespace of this test's own, so they
# vanish with it.
#
#   full_lock_folder_e2e.sh PATH/TO/painel PATH/TO/painel-db
set -euo pipefail

# The script runs again in the namespace (exec, so nothing is left to clean
# up out here) and takes the shared helpers only there.
if ((EUID != 0)); then
    echo "SKIP: mounting a small file system needs root"
    exit 77
fi
if [[ "${3:-}" != --inside ]]; then
    command -v unshare >/dev/null 2>&1 || { echo "SKIP: unshare is not installed"; exit 77; }
    unshare -m --propagation private true 2>/dev/null || { echo "SKIP: no mount namespaces here"; exit 77; }
    exec unshare -m --propagation private bash "$0" "$1" "$2" --inside
fi

source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"
painel=$(realpath "$1")
tool=$(realpath "$2")
unmount_small() { umount "$work"/small "$work"/full 2>/dev/null; }
at_exit+=(unmount_small)
unset FIREBIRD FIREBIRD_TMP PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
export PAINEL_CONFIG="$work/none.conf" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
"$tool" create "$work/shop.fdb" >/dev/null || fail "painel-db create"

mkdir -p "$work/small" "$work/full"
mount -t tmpfs -o size=512k tmpfs "$work/small" || skip "cannot mount a tmpfs"
mount -t tmpfs -o size=8m tmpfs "$work/full" || skip "cannot mount a tmpfs"
# Filled to the last block: dd ends on the full file system.
dd if=/dev/zero of="$work/full/filler" bs=64k 2>/dev/null || true

status=0
for folder in "$work/small" "$work/full"; do
    code=0
    out=$(FIREBIRD_LOCK=$folder "$tool" senha "$work/shop.fdb" next 2>&1) || code=$?
    if [[ $code -ne 1 || "$out" != *"The lock folder $folder has only"*"KB free"* ]]; then
        failure "painel-db with lock folder $folder: exit code $code: $out"
        status=1
    fi
    # The panel reports it at start-up, with its journal line; stopped
    # while its report is up, it ends with exit code 1 (not 135, SIGBUS).
    log="$work/panel-$(basename "$folder").log"
    FIREBIRD_LOCK=$folder QT_QPA_PLATFORM=offscreen PAINEL_DATABASE="$work/shop.fdb" "$painel" \
        2>"$log" &
    pid=$!
    track "$pid"
    said() { grep -q "^painel: start-up failed: .*The lock folder $folder has only.*KB free" "$log"; }
    if ! wait_until 300 said; then
        failure "the panel with lock folder $folder did not report it within 30 s: $(cat "$log")"
        status=1
    fi
    kill -TERM "$pid" 2>/dev/null || true
    reap "$pid"
    if [[ $code -ne 1 ]]; then
        failure "the panel with lock folder $folder: exit code $code: $(cat "$log")"
        status=1
    fi
done
[[ $status -eq 0 ]] && echo "a lock folder without room is refused with a message, no crash"
exit $status
