#!/usr/bin/env bash
# The administrator's commands on the real programs, on a machine with no
# display at all (no DISPLAY, no WAYLAND_DISPLAY, no QT_QPA_PLATFORM):
# painel --help, --version and --check, the usage errors, and
# painel-db --version.
#
#   admin_commands_e2e.sh PATH/TO/painel PATH/TO/painel-db VERSION
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
version=$3

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM NOTIFY_SOCKET
unset PAINEL_DATABASE PAINEL_USER PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY
export HOME="$work" XDG_CONFIG_HOME="$work" XDG_CACHE_HOME="$work/cache"
# A lock folder of the test's own for the embedded engine.
export FIREBIRD_LOCK="$work/fblock"
mkdir -m 700 "$work/fblock"
export PAINEL_CONFIG="$work/painel.conf"
write_settings "$PAINEL_CONFIG"
cd "$work"

# Runs the command, keeping its exit code, stdout and stderr.
run() {
    code=0
    "$@" >"$work/out" 2>"$work/err" || code=$?
    out=$(cat "$work/out")
    err=$(cat "$work/err")
}
expect() {  # label, exit code, stdout, stderr (exact)
    [[ $code -eq $2 && "$out" == "$3" && "$err" == "$4" ]] ||
        fail "$1: exit code $code (expected $2), stdout: '$out', stderr: '$err'"
}

run "$painel" --help
[[ $code -eq 0 && "$out" == "usage: painel [--check | --help | --version]"* && -z "$err" ]] ||
    fail "--help: exit code $code, stdout: '$out', stderr: '$err'"
echo "painel --help: usage, exit code 0"

run "$painel" --version
expect "painel --version" 0 "painel $version" ""
run "$tool" --version
expect "painel-db --version" 0 "painel-db $version" ""
echo "--version: painel $version, painel-db $version"

usage="usage: painel [--check | --help | --version]"
run "$painel" --check extra
expect "--check with another argument" 2 "" "painel: unexpected argument 'extra'
$usage"
# What the toolkit does not take is refused once it has started (it needs a
# display for that; the offscreen one will do).
run env QT_QPA_PLATFORM=offscreen "$painel" --bogus
expect "an unknown option" 2 "" "painel: unknown option '--bogus'
$usage"
run env QT_QPA_PLATFORM=offscreen "$painel" -platform offscreen stray
expect "an argument beside the toolkit's own" 2 "" "painel: unexpected argument 'stray'
$usage"
echo "usage errors: exit code 2"

# --check: the database the panel would open, every table and field of it.
"$tool" demo "$work/demo.fdb" >"$work/demo.log" 2>&1 || fail "painel-db demo: $(cat "$work/demo.log")"
run env PAINEL_DATABASE="$work/demo.fdb" "$painel" --check
expect "--check on the demo database" 0 "OK" ""
echo "painel --check on a good database: OK, exit code 0"

# A misspelt key is said, with its line and the key meant, and the answer
# says so; the panel would start with it, so the exit code stays 0.
printf '[database]\npath = %s\n\n[panel]\nunatended = true\n' "$work/demo.fdb" >"$work/misspelt.conf"
chmod 600 "$work/misspelt.conf"
run env PAINEL_CONFIG="$work/misspelt.conf" "$painel" --check
expect "--check with a misspelt key" 0 "OK, but the settings have 1 warning" \
    "painel: warning: Settings file $work/misspelt.conf, line 5: unknown key unatended in [panel]; did you mean unattended?"
echo "painel --check with a misspelt key: the warning, OK, exit code 0"

# Each fault: exit code 1, nothing on stdout, the start-up report on stderr
# naming what is wrong.
"$tool" create "$work/no-table.fdb" >/dev/null 2>&1 &&
    "$tool" sql "$work/no-table.fdb" "drop table TBL_CONFIGURACAO" >/dev/null 2>&1 ||
    fail "could not make a database without TBL_CONFIGURACAO"
"$tool" create "$work/no-field.fdb" >/dev/null 2>&1 &&
    "$tool" sql "$work/no-field.fdb" "alter table TBL_CONFIGURACAO drop COD_SENHA" >/dev/null 2>&1 ||
    fail "could not make a database without COD_SENHA"
for fault in "absent/painel.fdb:absent/painel.fdb" "no-table.fdb:TBL_CONFIGURACAO" "no-field.fdb:COD_SENHA"; do
    database=$work/${fault%%:*}
    named=${fault#*:}
    run env PAINEL_DATABASE="$database" "$painel" --check
    [[ $code -eq 1 && -z "$out" ]] || fail "--check on $database: exit code $code, stdout: '$out'"
    [[ "$(head -n 1 <<<"$err")" =~ ^Exception\ [A-Za-z]+\ in\ module\ painel\ at\ [0-9A-F]{8}\.$ ]] ||
        fail "--check on $database: no start-up report on stderr: '$err'"
    grep -qF -- "$named" <<<"$err" || fail "--check on $database does not name $named: '$err'"
    echo "painel --check, $named: exit code 1, $(sed -n 2p <<<"$err")"
done
exit 0
