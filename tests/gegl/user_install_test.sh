#!/usr/bin/env bash
# A per-user install of the operation (cmake --install --prefix ~/.local) lands in the graph
# library's own per-user plug-in folder, where the library's tool finds it with no GEGL_PATH and
# paints with it what the renderer paints; any other prefix keeps the library's plug-in folder
# below it.
#
#   user_install_test.sh BUILD_DIR GEGL_TOOL RENDERER PLUGINS_RELATIVE
set -euo pipefail
if [ $# -ne 4 ]; then
    echo "usage: user_install_test.sh BUILD_DIR GEGL_TOOL RENDERER PLUGINS_RELATIVE" >&2
    exit 2
fi
build=$1
gegl_tool=$2
renderer=$3
plugins_relative=$4
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
failures=0
check() {
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}
as_user() {
    env -u XDG_DATA_HOME -u GEGL_PATH -u DESTDIR HOME="$home" "$@"
}

as_user cmake --install "$build" --component gegl --prefix "$home/.local" >/dev/null
module=$home/.local/share/gegl-0.4/plug-ins/dappleorb-bubbles.so
check "~/.local: the module is in the library's per-user folder" test -f "$module"
check "~/.local: and nowhere else" test ! -e "$home/.local/$plugins_relative"

as_user "$gegl_tool" -o "$home/tool.png" -- dappleorb:bubbles width=64 height=48 step=2 seeds=5 \
    r=3 g=1 b=6 seed=99 >"$home/tool.log" 2>&1 || true
"$renderer" --width 64 --height 48 --step 2 --seeds 5 --rgb 3,1,6 --seed 99 -o "$home/renderer.png"
same_pixels() {
    cmp -s <(convert "$home/tool.png" -depth 8 rgb:-) <(convert "$home/renderer.png" -depth 8 rgb:-)
}
check "the tool finds it without GEGL_PATH and paints the renderer's picture" same_pixels
[ "$failures" -eq 0 ] || sed 's/^/    /' "$home/tool.log"

as_user cmake --install "$build" --component gegl --prefix "$home/elsewhere" >/dev/null
check "another prefix: the library's plug-in folder below it" \
    test -f "$home/elsewhere/$plugins_relative/dappleorb-bubbles.so"
check "another prefix: not the per-user folder" test ! -e "$home/elsewhere/share/gegl-0.4"

[ "$failures" -eq 0 ]
