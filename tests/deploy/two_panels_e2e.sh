#!/usr/bin/env bash
# Several panels on one server: two panel processes, each on an X server of
# its own, on one database of the loopback test server, while painel-db
# commits ticket numbers. Each number must appear on both screens at the
# panels' next refresh. It is read off the screens: the number's rectangle
# on each panel's screen is compared, pixel for pixel, with the same
# rectangle of the panel's form showing that number (ticket_reference, on a
# third X server of the same kind). Before each commit both screens must
# differ from the new number's picture, so a comparison that could not tell
# numbers apart fails.
#
#   two_panels_e2e.sh PATH/TO/painel PATH/TO/painel-db PATH/TO/ticket_reference
#
# Needs PAINEL_TEST_SERVER_HOST, _PORT, _USER, _PASSWORD and _DIR; without
# them it is skipped, or fails with PAINEL_REQUIRE_SERVER set.
set -u
painel=$(realpath "$1")
tool=$(realpath "$2")
reference=$(realpath "$3")
for need in Xvfb xdotool import compare; do
    command -v "$need" >/dev/null 2>&1 || { echo "SKIP: $need is not installed"; exit 77; }
done
if [[ -z "${PAINEL_TEST_SERVER_HOST:-}" || -z "${PAINEL_TEST_SERVER_PORT:-}" ||
      -z "${PAINEL_TEST_SERVER_PASSWORD:-}" || -z "${PAINEL_TEST_SERVER_DIR:-}" ]]; then
    [[ -n "${PAINEL_REQUIRE_SERVER:-}" ]] &&
        { echo "FAIL: no test server (PAINEL_TEST_SERVER_HOST, _PORT, _PASSWORD, _DIR)"; exit 1; }
    echo "SKIP: no test server"
    exit 77
fi
# A refresh comes round once the list has gone through its rows, one a
# second; past this the number counts as never shown.
give_up_s=120

source "$(dirname "${BASH_SOURCE[0]}")/e2e_common.sh"

unset QT_QPA_PLATFORM WAYLAND_DISPLAY PAINEL_CLIENT_LIBRARY
export QT_QPA_PLATFORM=xcb
export PAINEL_CONFIG="$work/none.conf"
: >"$PAINEL_CONFIG"
chmod 600 "$PAINEL_CONFIG"
export PAINEL_USER=${PAINEL_TEST_SERVER_USER:-SYSDBA} PAINEL_PASSWORD=$PAINEL_TEST_SERVER_PASSWORD
export PAINEL_DATABASE="inet://${PAINEL_TEST_SERVER_HOST}:${PAINEL_TEST_SERVER_PORT}/${PAINEL_TEST_SERVER_DIR}/two-panels-$$.fdb"
# The demo's photos go to the working folder, the same path for both panels
# as on PCs that share a folder.
cd "$work" || exit 1
{ "$tool" create "$PAINEL_DATABASE" && "$tool" demo "$PAINEL_DATABASE"; } >"$work/demo.log" 2>&1 ||
    fail "painel-db create and demo: $(cat "$work/demo.log")"

# An X server of its own (all three alike); prints its display.
start_x() {
    local fd_file
    fd_file=$(mktemp -p "$work")
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fd_file" >/dev/null 2>&1 &
    started+=($!)
    for ((i = 0; i < 100; i++)); do
        [[ -s "$fd_file" ]] && break
        sleep 0.05
    done
    [[ -s "$fd_file" ]] || fail "Xvfb did not start"
    display=":$(tr -d '[:space:]' <"$fd_file")"
}
# The rectangle "x y w h" of one screen, as a picture file.
grab() {  # display, rectangle, file
    local x y w h
    read -r x y w h <<<"$2"
    DISPLAY=$1 import -window root -crop "${w}x${h}+${x}+${y}" +repage "$3" 2>/dev/null
}
same_picture() {  # file, file
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

start_x
screen_a=$display
start_x
screen_b=$display
start_x
screen_r=$display

for screen in "$screen_a" "$screen_b"; do
    DISPLAY=$screen "$painel" 2>>"$work/panels.err" &
    started+=($!)
done
panels=("${started[@]: -2}")
for screen in "$screen_a" "$screen_b"; do
    for ((i = 0; i < 300; i++)); do
        DISPLAY=$screen xdotool search --onlyvisible --name '^REZEDUR VELMORANTE$' >/dev/null 2>&1 && break
        sleep 0.1
    done
    DISPLAY=$screen xdotool search --onlyvisible --name '^REZEDUR VELMORANTE$' >/dev/null 2>&1 ||
        fail "no panel on $screen: $(cat "$work/panels.err")"
done

for number in 7 4711 23; do
    # What the panel shows for this number, and where.
    DISPLAY=$screen_r "$reference" "$number" >"$work/rect.$number" 2>"$work/reference.err" &
    shown_by=$!
    for ((i = 0; i < 300; i++)); do
        [[ -s "$work/rect.$number" ]] && break
        sleep 0.1
    done
    rect=$(head -n 1 "$work/rect.$number")
    [[ "$rect" =~ ^[0-9]+\ [0-9]+\ [1-9][0-9]*\ [1-9][0-9]*$ ]] ||
        fail "no reference for $number: $(cat "$work/reference.err")"
    grab "$screen_r" "$rect" "$work/expected.png" || fail "no picture of the reference"
    kill "$shown_by"
    wait "$shown_by" 2>/dev/null

    for screen in "$screen_a" "$screen_b"; do
        grab "$screen" "$rect" "$work/before.png" || fail "no picture of $screen"
        same_picture "$work/before.png" "$work/expected.png" &&
            fail "$screen shows $number before it was committed"
    done

    "$tool" senha "$PAINEL_DATABASE" "$number" >/dev/null || fail "painel-db senha $number"
    committed=$(date +%s)
    pending=("$screen_a" "$screen_b")
    report="number $number:"
    while ((${#pending[@]} > 0)); do
        (($(date +%s) - committed > give_up_s)) &&
            fail "$number not shown within ${give_up_s}s on ${pending[*]}"
        for pid in "${panels[@]}"; do
            kill -0 "$pid" 2>/dev/null || fail "a panel ended: $(cat "$work/panels.err")"
        done
        still=()
        for screen in "${pending[@]}"; do
            grab "$screen" "$rect" "$work/now.png" || fail "no picture of $screen"
            if same_picture "$work/now.png" "$work/expected.png"; then
                report+=" $screen after $(($(date +%s) - committed))s"
            else
                still+=("$screen")
            fi
        done
        pending=("${still[@]}")
        ((${#pending[@]} > 0)) && sleep 0.5
    done
    echo "$report"
done

for pid in "${panels[@]}"; do
    kill -TERM "$pid"
    wait "$pid"
    code=$?
    [[ $code -eq 0 ]] || fail "a panel ended with exit code $code: $(cat "$work/panels.err")"
done
echo "both panels showed every number and ended with exit code 0"
exit 0
