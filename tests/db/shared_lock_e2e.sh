#!/usr/bin/env bash
# Two accounts of the database file's group call tickets on one embedded
# database at the same time, each with its own home and environment, as the
# panel PC's service account and the counter's program would. Every commit
# that painel-db reports must be in the database afterwards: processes that
# do not share the engine's lock tables overwrite each other's updates.
#
#   shared_lock_e2e.sh PATH/TO/painel-db
#
# Needs root, to run as two other accounts (numeric ids, no accounts are
# added to the system).
set -u
tool=$(realpath "$1")
commits_each=${PAINEL_SHARED_LOCK_COMMITS:-150}
group=61000
accounts=(61001 61002)

if ((EUID != 0)); then
    echo "SKIP: running as two accounts needs root"
    exit 77
fi
command -v setpriv >/dev/null 2>&1 || { echo "SKIP: setpriv is not installed"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 0755 "$work"
unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
# The lock folders of this test alone.
export PAINEL_LOCK_ROOT="$work/locks"
install -d -m 1777 "$PAINEL_LOCK_ROOT"

install -d -o "${accounts[0]}" -g "$group" -m 2770 "$work/db"
database="$work/db/tickets.fdb"

as_account() {  # account, command...
    local account=$1 home="$work/home-$1"
    shift
    if [[ ! -d "$home" ]]; then
        install -d -o "$account" -g "$group" -m 0700 "$home"
        printf '[database]\nuser_name = SYSDBA\n' >"$home/painel.conf"
        chown "$account:$group" "$home/painel.conf"
        chmod 600 "$home/painel.conf"
    fi
    setpriv --reuid="$account" --regid="$group" --clear-groups \
        env HOME="$home" XDG_CACHE_HOME="$home/.cache" PAINEL_CONFIG="$home/painel.conf" "$@"
}

# The first account owns the file; the group may write it.
as_account "${accounts[0]}" "$tool" create "$database" >/dev/null || { echo "FAIL: painel-db create"; exit 1; }
chmod 0660 "$database"
as_account "${accounts[0]}" "$tool" senha "$database" 0 >/dev/null || { echo "FAIL: painel-db senha 0"; exit 1; }

# Root would give the engine's lock files to the firebird account and lock
# the two accounts out: it is refused, and says why.
setup="$work/setup.conf"
printf '[database]\nuser_name = SYSDBA\n' >"$setup"
chmod 600 "$setup"
if out=$(PAINEL_CONFIG=$setup "$tool" senha "$database" next 2>&1); then
    echo "FAIL: root could call a ticket on the accounts' database"
    exit 1
fi
[[ "$out" == *"Opened by root"* ]] || { echo "FAIL: root's refusal says: $out"; exit 1; }

# Each account calls tickets until it has its commits, retrying a call
# that reports an update conflict with the other (an error, not a loss).
calls() {  # account
    local account=$1
    local done=0 tries=0
    while ((done < commits_each && tries < commits_each * 3)); do
        tries=$((tries + 1))
        if as_account "$account" "$tool" senha "$database" next >/dev/null 2>>"$work/errors-$account"; then
            done=$((done + 1))
        fi
    done
    echo "$done" >"$work/done-$account"
}

for account in "${accounts[@]}"; do calls "$account" & done
wait

reported=0
for account in "${accounts[@]}"; do
    n=$(cat "$work/done-$account")
    echo "account $account: $n commits reported"
    if ((n == 0)); then
        echo "FAIL: account $account could not commit:"
        sort "$work/errors-$account" | uniq -c | head -5
        exit 1
    fi
    reported=$((reported + n))
done
final=$(as_account "${accounts[0]}" "$tool" sql "$database" "select COD_SENHA from TBL_CONFIGURACAO")
echo "ticket number afterwards: $final, commits reported: $reported"
if [[ "$final" != "$reported" ]]; then
    echo "FAIL: $((reported - final)) of $reported reported commits were lost"
    exit 1
fi
if ((reported != commits_each * ${#accounts[@]})); then
    echo "FAIL: only $reported of $((commits_each * ${#accounts[@]})) calls committed:"
    cat "$work"/errors-* | sort | uniq -c | head -5
    exit 1
fi
exit 0
