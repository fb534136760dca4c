#!/usr/bin/env bash
# The package's tmpfiles.d rule, on a scratch root, against the lock folders
# and the private Firebird root that painel-db itself makes there (the
# service account's cache below its home, the lock folders in /tmp):
# installing the package (--create), the daily clean-up (--clean) and a
# --remove without --boot leave them; the boot's --boot --remove takes
# them, and nothing else.
#
#   stale_lock_cleanup_e2e.sh PATH/TO/painel-db PATH/TO/painel.tmpfiles
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

tool=$(realpath "$1")
rules=$(realpath "$2")
need systemd-tmpfiles

# The scratch folder is the root.
root=$work

mkdir -p "$root/usr/lib/tmpfiles.d" "$root/tmp" "$root/var/lib/painel"
chmod 1777 "$root/tmp"
cp "$rules" "$root/usr/lib/tmpfiles.d/painel.conf"

unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
export XDG_CACHE_HOME="$root/var/lib/painel/.cache" PAINEL_LOCK_ROOT="$root/tmp"
export PAINEL_CONFIG="$root/painel.conf" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG"
database="$root/var/lib/painel/loja.fdb"
"$tool" create "$database" >/dev/null || fail "painel-db create"
"$tool" senha "$database" 0 >/dev/null || fail "painel-db senha"
# The private root of an account whose home cannot be written, and what
# must stay: others' files in /tmp, the database, the rest of the cache.
mkdir -p "$root/tmp/painel-61001/firebird" "$root/tmp/painel-test-x" "$root/tmp/firebird" \
    "$root/var/lib/painel/.cache/other"

ours=("$root"/tmp/painel-firebird-lock-* "$root/tmp/painel-61001" "$root/var/lib/painel/.cache/painel")
((${#ours[@]} >= 4)) || fail "painel-db made no lock folders: $(ls "$root/tmp")"
[[ -f "$root/var/lib/painel/.cache/painel/firebird/firebird.conf" ]] ||
    fail "painel-db made no private root in the cache"

listing() { (cd "$root" && find . | sort); }
before=$(listing)
for run in "--create" "--clean" "--create --remove"; do
    # shellcheck disable=SC2086
    systemd-tmpfiles --root="$root" $run painel.conf || fail "systemd-tmpfiles $run"
    [[ "$(listing)" == "$before" ]] || fail "systemd-tmpfiles $run removed: $(diff <(echo "$before") <(listing))"
done

systemd-tmpfiles --root="$root" --boot --create --remove painel.conf || fail "systemd-tmpfiles --boot"
for path in "${ours[@]}"; do
    [[ -e "$path" ]] && fail "left at boot: $path"
done
for path in "$database" "$root/tmp/painel-test-x" "$root/tmp/firebird" "$root/var/lib/painel/.cache/other"; do
    [[ -e "$path" ]] || fail "removed at boot: $path"
done
echo "removed at boot only: ${ours[*]#"$root"}"
exit 0
