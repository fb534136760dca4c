#!/usr/bin/env bash
# The real panel on a 1920 x 1080 X server with ticket = live, call = 4,
# large_number = true and history = 3, the numbers committed by painel-db as
# the counter's program commits them, read off the screen: the first number
# stands in the column beside the panel and is not called; a new one is on
# screen as the call, digits at least 270 px tall, soon after its commit; a
# newer one during the call replaces it with the earlier ones listed under
# it; after the seconds set the panel is back with the column showing the
# current number and the earlier ones. On a 5:4 screen, one journal line
# says there is no room for the column.
#
#   number_call_e2e.sh PATH/TO/painel PATH/TO/painel-db
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
need Xvfb xdotool import python3

unset QT_QPA_PLATFORM WAYLAND_DISPLAY PAINEL_PASSWORD PAINEL_CLIENT_LIBRARY XDG_CONFIG_HOME
export QT_QPA_PLATFORM=xcb
export PAINEL_CONFIG="$work/painel.conf" PAINEL_DATABASE="$work/demo.fdb" PAINEL_USER=SYSDBA
write_settings "$PAINEL_CONFIG" "[display]" "fit = true" "ticket = live" "call = 4" \
    "large_number = true" "history = 3"
export FIREBIRD_LOCK="$work/lock"
mkdir -p "$FIREBIRD_LOCK"
cd "$work"
"$tool" demo "$PAINEL_DATABASE" >/dev/null || fail "painel-db demo"
"$tool" senha "$PAINEL_DATABASE" 41 >/dev/null || fail "painel-db senha 41"

# What the screen shows, as "call|panel TALLEST RUNS": whether the call's
# dark teal covers the screen's corner, then in the region x0..x1 the height
# of the tallest run of rows holding white letters and how many runs there
# are.
reading() {  # x0, x1
    DISPLAY=$display import -window root -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:
    while data[at:at + 1].isspace(): at += 1
    start = at
    while not data[at:at + 1].isspace(): at += 1
    fields.append(data[start:at])
width, height = int(fields[1]), int(fields[2])
assert fields[0] == b"P6" and fields[3] == b"255", fields
pixels = data[at + 1:]
def pixel(x, y):
    i = 3 * (y * width + x)
    return pixels[i], pixels[i + 1], pixels[i + 2]
x0, x1 = int(sys.argv[1]), min(int(sys.argv[2]), width)
state = "call" if pixel(5, 5) == (0, 64, 64) else "panel"
runs, inside = [], False
for y in range(height):
    row = pixels[3 * (y * width + x0):3 * (y * width + x1):3]
    ink = any(r >= 128 for r in row)
    if ink and not inside: runs.append(0)
    if ink: runs[-1] += 1
    inside = ink
print(state, max(runs, default=0), len(runs))
' "$1" "$2"
}
# Whether the call's dark teal covers the screen's corner, read quickly.
calling() {
    DISPLAY=$display import -window root -crop 1x1+5+5 -depth 8 txt:- 2>/dev/null |
        grep -q '(0,64,64)'
}
# The column beside the panel: the right sixth of the screen.
column() { reading 1640 1920; }
whole() { reading 0 1920; }

start_x 1920x1080x24
export DISPLAY=$display
"$painel" 2>"$work/panel.log" &
pid=$!
track "$pid"
wait_window '^REZEDUR VELMORANTE$' "$pid" 300 >/dev/null || fail "no panel: $(cat "$work/panel.log")"
sleep 3

read -r state tallest runs <<<"$(column)"
[[ $state == panel ]] || fail "the first number was called"
((tallest >= 80 && runs == 2)) ||
    fail "the column shows $runs lines, the tallest $tallest px, not Senha and 41 at least 80 px"
echo "first number: not called; the column's digits $tallest px"

started=$(date +%s%N)
"$tool" senha "$PAINEL_DATABASE" 42 >/dev/null || fail "painel-db senha 42"
committed=$(date +%s%N)
for ((i = 0; i < 200; i++)); do
    calling && break
    sleep 0.02
done
seen=$(date +%s%N)
read -r state tallest runs <<<"$(whole)"
[[ $state == call ]] || fail "no call on screen after the commit"
echo "number 42: the call on screen $(((seen - committed) / 1000000)) ms after the commit" \
    "(painel-db took $(((committed - started) / 1000000)) ms), digits $tallest px"
((tallest >= 270)) || fail "the call's digits are $tallest px tall"
((runs == 3)) || fail "the call shows $runs lines, not Senha, 42 and Anteriores: 41"

"$tool" senha "$PAINEL_DATABASE" 43 >/dev/null || fail "painel-db senha 43"
sleep 2
read -r state tallest runs <<<"$(whole)"
[[ $state == call && $runs == 3 ]] || fail "43 during the call: $state with $runs lines"
# The call lasts 4 s from 43's arrival.
back_to_panel() { [[ $(whole) == panel* ]]; }
wait_until 100 back_to_panel || fail "the call did not end"
read -r state tallest runs <<<"$(column)"
((tallest >= 80 && runs == 4)) ||
    fail "after the call the column shows $runs lines, the tallest $tallest px"
echo "after the call: the column shows 43 in $tallest px digits, and the earlier numbers"

kill -0 "$pid" || fail "the panel ended by itself"
grep -q "error in" "$work/panel.log" && fail "$(cat "$work/panel.log")"
kill -TERM "$pid" || true
wait_gone "$pid" 100 || fail "SIGTERM did not end the panel"
reap "$pid"
((code == 0)) || fail "exit code $code"
[[ $(grep -c '^painel: large_number:' "$work/panel.log") == 0 ]] ||
    fail "a journal line about no room on a wide screen: $(grep large_number "$work/panel.log")"

# A 5:4 screen leaves no room beside the fitted panel: one journal line says
# so, and the panel runs as without it.
start_x 1280x1024x24
export DISPLAY=$display
"$painel" 2>"$work/square.log" &
pid=$!
track "$pid"
wait_window '^REZEDUR VELMORANTE$' "$pid" 300 >/dev/null || fail "no panel: $(cat "$work/square.log")"
sleep 2
said=$(grep -c '^painel: large_number: ' "$work/square.log") || true
((said == 1)) || fail "$said journal lines about large_number: $(cat "$work/square.log")"
grep -q '^painel: large_number: the fitted panel leaves no room at the sides of this 1280 x 1024 screen; the number stays in its strip$' \
    "$work/square.log" || fail "the line: $(grep large_number "$work/square.log")"
kill -TERM "$pid" || true
wait_gone "$pid" 100 || fail "SIGTERM did not end the panel on the 5:4 screen"
reap "$pid"
((code == 0)) || fail "exit code $code on the 5:4 screen"
echo "1280 x 1024: one journal line, no column"
exit 0
