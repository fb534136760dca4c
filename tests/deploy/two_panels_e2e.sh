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
source "$(dirname "${BASH_SOURCE[0]}")/../support/e2e_common.sh"

painel=$(realpath "$1")
tool=$(realpath "$2")
reference=$(realpath "$3")
need Xvfb xdotool import compare
if [[ -z "${PAINEL_TEST_SERVER_HOST:-}" || -z "${PAINEL_TEST_SERVER_PORT:-}" ||
      -z "${PAINEL_TEST_SERVER_PASSWORD:-}" || -z "${PAINEL_TEST_SERVER_DIR:-}" ]]; then
    [[ -z "${PAINEL_REQUIRE_SERVER:-}" ]] || fail "no test server (PAINEL_TEST_SERVER_HOST, _PORT, _PASSWORD, _DIR)"
    skip "no test server"
fi
# A refresh comes round once the list has gone through its rows, one a
# second; past this the number counts as never shown.
give_up_s=120

unset QT_QPA_PLATFORM WAYLAND_DISPLAY PAINEL_CLIENT_LIBRARY
export QT_QPA_PLATFORM=xcb
export PAINEL_CONFIG="$work/none.conf"
write_settings "$PAINEL_CONFIG"
export PAINEL_USER=${PAINEL_TEST_SERVER_USER:-SYSDBA} PAINEL_PASSWORD=$PAINEL_TEST_SERVER_PASSWORD
export PAINEL_DATABASE="inet://${PAINEL_TEST_SERVER_HOST}:${PAINEL_TEST_SERVER_PORT}/${PAINEL_TEST_SERVER_DIR}/two-panels-$$.fdb"
# The demo's photos go to the working folder, the same path for both panels
# as on PCs that share a folder.
cd "$work"
{ "$tool" create "$PAINEL_DATABASE" && "$tool" demo "$PAINEL_DATABASE"; } >"$work/demo.log" 2>&1 ||
    fail "painel-db create and demo: $(cat "$work/demo.log")"

# The rectangle "x y w h" of one screen, as a picture file.
grab() {  # display, rectangle, file
    local x y w h
    read -r x y w h <<<"$2"
    DISPLAY=$1 import -window root -crop "${w}x${h}+${x}+${y}" +repage "$3" 2>/dev/null
}
same_picture() {  # file, file
    compare -metric AE "$1" "$2" null: >/dev/null 2>&1
}

# An X server of its own for each panel and for the reference, all alike.
start_x
screen_a=$display
start_x
screen_b=$display
start_x
screen_r=$display

screens=("$screen_a" "$screen_b")
panels=()
for screen in "${screens[@]}"; do
    DISPLAY=$screen "$painel" 2>>"$work/panels.err" &
    panels+=("$!")
    track "$!"
done
for k in "${!screens[@]}"; do
    DISPLAY=${screens[k]} wait_window '^REZEDUR VELMORANTE$' "${panels[k]}" 300 >/dev/null ||
        fail "no panel on ${screens[k]}: $(cat "$work/panels.err")"
done

for number in 7 4711 23; do
    # What the panel shows for this number, and where.
    DISPLAY=$screen_r "$reference" "$number" >"$work/rect.$number" 2>"$work/reference.err" &
    shown_by=$!
    track "$shown_by"
    wait_until 300 test -s "$work/rect.$number" || true
    rect=$(head -n 1 "$work/rect.$number")
    [[ "$rect" =~ ^[0-9]+\ [0-9]+\ [1-9][0-9]*\ [1-9][0-9]*$ ]] ||
        fail "no reference for $number: $(cat "$work/reference.err")"
    grab "$screen_r" "$rect" "$work/expected.png" || fail "no picture of the reference"
    stop_process "$shown_by"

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
    # One that has ended already is found out by its exit code.
    kill -TERM "$pid" || true
    reap "$pid"
    [[ $code -eq 0 ]] || fail "a panel ended with exit code $code: $(cat "$work/panels.err")"
done
echo "both panels showed every number and ended with exit code 0"
exit 0
