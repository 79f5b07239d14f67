#!/usr/bin/env bash
# tools/start without a display, or with one that does not answer: one line saying so, status 1,
# and nothing installed or built first.
#
#   start_without_display_test.sh
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: start_without_display_test.sh" >&2
    exit 2
fi
start=$(cd "$(dirname "$0")/.." && pwd)/tools/start
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
# A display number that no X server of this machine has: its socket is absent.
display=999
while [ -e "/tmp/.X11-unix/X$display" ]; do
    display=$((display + 1))
done
settings=("")
# A display that does not answer is found with xdpyinfo (x11-utils, from tools/deps.sh).
command -v xdpyinfo >/dev/null && settings+=(":$display")
for setting in "${settings[@]}"; do
    status=0
    said=$(env DISPLAY="$setting" DAPPLEORB_BUILD_DIR="$scratch/build" "$start" 2>&1) ||
        status=$?
    lines=$(printf '%s\n' "$said" | wc -l)
    problem=""
    [ "$status" -eq 1 ] || problem="status $status, not 1"
    [ "$lines" -eq 1 ] || problem+=" $lines lines, not one"
    [[ $said == "tools/start: "*display* ]] || problem+=" no word of the display"
    [ ! -e "$scratch/build" ] || problem+=" it built"
    if [ -n "$problem" ]; then
        echo "FAILED: DISPLAY='$setting':$problem: $said"
        failures=$((failures + 1))
    else
        echo "ok: DISPLAY='$setting': $said"
    fi
done
[ "$failures" -eq 0 ]
