#!/usr/bin/env bash
# The real panel calls the numbers a counter commits: ticket = live with the
# package's chime, voice = pt-br and flash = true, its sound on an ALSA
# device of the test's own (a .asoundrc in a scratch HOME whose "default"
# writes every sample to a file). Each new number adds the chime and the
# spoken number to the file within seconds; the same number committed again
# adds nothing.
#
#   call_e2e.sh PATH/TO/painel PATH/TO/painel-db PATH/TO/chime.wav
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
chime=$(realpath "$3")
need Xvfb python3

unset QT_QPA_PLATFORM PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY XDG_CONFIG_HOME
export HOME="$work/home"
mkdir -p "$HOME"
captured="$work/captured.raw"
: >"$captured"
cat >"$HOME/.asoundrc" <<ALSA
pcm.!default {
    type file
    slave.pcm "null"
    file "| cat >> '$captured'"
    format "raw"
}
ALSA
export PAINEL_CONFIG="$work/painel.conf" PAINEL_DATABASE="$work/demo.fdb" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG" "[display]" "ticket = live" "chime = $chime" "voice = pt-br" \
    "flash = true"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
cd "$work"
"$tool" demo "$PAINEL_DATABASE" >/dev/null || fail "painel-db demo"
"$tool" senha "$PAINEL_DATABASE" 1 >/dev/null || fail "painel-db senha 1"

start_x
export DISPLAY=$display
"$painel" 2>"$work/panel.log" &
pid=$!
track "$pid"
wait_window '^REZEDUR VELMORANTE$' "$pid" 300 >/dev/null || fail "no panel"
sleep 3
[[ -s "$captured" ]] && fail "the first number shown sounded"

chime_bytes=$(python3 -c 'import sys, wave; w = wave.open(sys.argv[1]); print(w.getnframes() * w.getnchannels() * w.getsampwidth())' "$chime")
size() { stat -c %s "$captured"; }
at_least() { (($(size) >= $1)); }
# The chime, then at least 0.6 s of speech at 22050 Hz, 16 bits.
for number in 42 1042; do
    before=$(size)
    "$tool" senha "$PAINEL_DATABASE" "$number" >/dev/null || fail "painel-db senha $number"
    wait_until 100 at_least $((before + chime_bytes + 26460)) ||
        fail "number $number: $(($(size) - before)) bytes played"
    sleep 1  # nothing more follows
    added=$(($(size) - before))
    ((added < chime_bytes + 5 * 44100)) || fail "number $number: $added bytes, more than 5 s of speech"
    echo "number $number: chime and $(((added - chime_bytes) * 10 / 44100))/10 s of speech"
    eval "speech_$number=$((added - chime_bytes))"
done
# shellcheck disable=SC2154 # set by the eval above
((speech_1042 > speech_42)) || fail "mil e quarenta e dois is no longer than quarenta e dois"

before=$(size)
"$tool" senha "$PAINEL_DATABASE" 1042 >/dev/null || fail "painel-db senha 1042"
sleep 3
(($(size) == before)) || fail "the same number again sounded"
kill -0 "$pid" || fail "the panel ended by itself"
grep -q "error in" "$work/panel.log" && fail "$(cat "$work/panel.log")"

kill -TERM "$pid" || true
wait_gone "$pid" 100 || fail "SIGTERM did not end the panel"
reap "$pid"
((code == 0)) || fail "exit code $code"
exit 0
