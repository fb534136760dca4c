#!/usr/bin/env bash
# Two accounts of the database file's group call tickets on one embedded
# database at the same time, each with its own home and environment, as the
# panel PC's service account and the counter's program would. Every commit
# that painel-db reports must be in the database afterwards: processes that
# do not share the engine's lock tables overwrite each other's updates.
#
# Whoever opens a database first after a reboot makes its lock folder, so
# each order starts from a fresh stand-in for /tmp (root's, mode 1777, with
# no lock folder in it): the member of the group first, the owner first,
# root first on a database of its own, an account that may not write the
# database first. None of them may lock the others out.
#
#   shared_lock_e2e.sh PATH/TO/painel-db
#
# Needs root, to run as other accounts (numeric ids, no accounts are added
# to the system).
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

tool=$(realpath "$1")
commits_each=${PAINEL_SHARED_LOCK_COMMITS:-150}
# The commits of each account in the orders after the first.
commits_short=$(((commits_each + 9) / 10))
group=61000
owner=61001
member=61002
reader=61003  # in a group of its own: may not write the database

((EUID == 0)) || skip "running as other accounts needs root"
need setpriv

chmod 0755 "$work"
unset FIREBIRD FIREBIRD_LOCK FIREBIRD_TMP PAINEL_DATABASE PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY

# Anyone may look into the database's folder; the group may write there.
install -d -o "$owner" -g "$group" -m 2775 "$work/db"
database="$work/db/tickets.fdb"

as_account() {  # account, command...
    local account=$1 home="$work/home-$1" own_group=$group
    shift
    ((account == reader)) && own_group=$reader
    if [[ ! -d "$home" ]]; then
        install -d -o "$account" -g "$own_group" -m 0700 "$home"
        printf '[database]\nuser_name = SYSDBA\n' >"$home/painel.conf"
        chown "$account:$own_group" "$home/painel.conf"
        chmod 600 "$home/painel.conf"
    fi
    setpriv --reuid="$account" --regid="$own_group" --clear-groups \
        env HOME="$home" XDG_CACHE_HOME="$home/.cache" PAINEL_CONFIG="$home/painel.conf" "$@"
}

as_root() {  # command...
    PAINEL_CONFIG="$work/root.conf" "$@"
}
printf '[database]\nuser_name = SYSDBA\n' >"$work/root.conf"
chmod 600 "$work/root.conf"

ticket() {  # account
    as_account "$1" "$tool" sql "$database" "select COD_SENHA from TBL_CONFIGURACAO"
}

# A fresh stand-in for /tmp after a reboot; the lock folders go there.
boot=0
reboot() {
    boot=$((boot + 1))
    export PAINEL_LOCK_ROOT="$work/tmp-$boot"
    install -d -m 1777 "$PAINEL_LOCK_ROOT"
}

# The first account owns the file; the group may write it.
reboot
as_account "$owner" "$tool" create "$database" >/dev/null || fail "painel-db create"
chmod 0660 "$database"
as_account "$owner" "$tool" senha "$database" 0 >/dev/null || fail "painel-db senha 0"

# Root would give the engine's lock files to the firebird account and lock
# the two accounts out: it is refused, and says why.
if out=$(as_root "$tool" senha "$database" next 2>&1); then
    fail "root could call a ticket on the accounts' database"
fi
[[ "$out" == *"Opened by root"* ]] || fail "root's refusal says: $out"

# One call of the account, which must not be refused.
first_call() {  # account
    local out
    out=$(as_account "$1" "$tool" senha "$database" next 2>&1) ||
        fail "after a reboot, account $1 could not call a ticket: $out"
}

# Each account calls tickets until it has its commits, retrying a call
# that reports an update conflict with the other (an error, not a loss).
calls() {  # account, commits
    local account=$1 commits=$2
    local done=0 tries=0
    while ((done < commits && tries < commits * 3)); do
        tries=$((tries + 1))
        if as_account "$account" "$tool" senha "$database" next >/dev/null 2>>"$work/errors-$account"; then
            done=$((done + 1))
        fi
    done
    echo "$done" >"$work/done-$account"
}

# Both accounts call tickets side by side; every commit reported must be
# in the database.
side_by_side() {  # commits each, what
    local commits=$1 what=$2 before reported=0 n final
    before=$(ticket "$owner") || fail "$what: reading the ticket"
    rm -f "$work"/errors-* "$work"/done-*
    for account in "$owner" "$member"; do
        calls "$account" "$commits" &
        track "$!"
    done
    wait
    for account in "$owner" "$member"; do
        n=$(cat "$work/done-$account") || n=0
        if ((n == 0)); then
            echo "account $account could not commit:"
            sort "$work/errors-$account" | uniq -c | head -5 || true
            fail "$what: account $account could not commit"
        fi
        reported=$((reported + n))
    done
    final=$(ticket "$owner") || fail "$what: reading the ticket afterwards"
    echo "$what: ticket $before -> $final, commits reported: $reported"
    ((final - before == reported)) || fail "$what: $((reported - (final - before))) of $reported reported commits were lost"
    if ((reported != commits * 2)); then
        cat "$work"/errors-* | sort | uniq -c | head -5 || true
        fail "$what: only $reported of $((commits * 2)) calls committed"
    fi
}

# The member of the group first: its folder is the owner's as well.
reboot
first_call "$member"
first_call "$owner"
side_by_side "$commits_each" "the member first"

# The owner first.
reboot
first_call "$owner"
first_call "$member"
side_by_side "$commits_short" "the owner first"

# Root first, on a database of its own.
reboot
as_root "$tool" create "$work/root.fdb" >/dev/null || fail "root's painel-db create"
as_root "$tool" senha "$work/root.fdb" next >/dev/null || fail "root could not call a ticket on its own database"
first_call "$member"
first_call "$owner"
side_by_side "$commits_short" "root first"
as_root "$tool" senha "$work/root.fdb" next >/dev/null || fail "root could not call a ticket after the accounts"

# An account that may not write the database first: the engine refuses it,
# and it takes no lock folder from those that may.
reboot
if out=$(as_account "$reader" "$tool" senha "$database" next 2>&1); then
    fail "an account outside the database's group wrote to it"
fi
[[ "$out" == *"lock folder"* ]] && fail "the reader was refused for its lock folder: $out"
first_call "$owner"
first_call "$member"
side_by_side "$commits_short" "a reader first"

# A lock root named by PAINEL_LOCK_ROOT that does not exist yet: the first
# account makes it, and every account that may write the database shares it.
reboot
export PAINEL_LOCK_ROOT="$work/tmp-$boot/painel-locks"
first_call "$member"
first_call "$owner"
side_by_side "$commits_short" "a lock root the member made"
exit 0
