#!/usr/bin/env bash
# Installs the Debian package that packaging.deb built, as a user would, and runs what it
# installed: dappleorb-render --version and a small picture, and the window program under the X
# server in DISPLAY until the window manager closes it. The package is removed again at the end,
# also after a failure, so that the machine is left as it was.
#
#   check_deb_install.sh DEB_FOLDER BUILT_RENDERER
#
# It changes the machine's installed packages, so it runs only as root, and not at all where a
# dappleorb package is installed already (that one is left alone). Exit status 77 means not run.
set -euo pipefail

deb_folder=$1
built_renderer=$2
not_run=77

if [ "$(id -u)" -ne 0 ]; then
    echo "NOT RUN: installing the package needs root (run the suite as root to include it)"
    exit $not_run
fi
# Another checkout's test suite on this machine may be doing the same: one at a time, or the
# first to finish would remove the package from under the other.
exec 9>/run/lock/dappleorb-package-test.lock
flock -w 600 9 || { echo "FAILED: another run of this test held the lock for 10 minutes"; exit 1; }
if dpkg-query -W -f='${Status}' dappleorb 2>/dev/null | grep -q 'install ok installed'; then
    echo "NOT RUN: a dappleorb package is installed on this machine already; it is not replaced"
    echo "(apt-get remove dappleorb, then run this test again)"
    exit $not_run
fi
if [ -z "${DISPLAY:-}" ]; then
    echo "FAILED: the window program needs an X server with a window manager in DISPLAY" \
         "(tools/test starts one)"
    exit 1
fi

shopt -s nullglob
packages=("$deb_folder"/dappleorb_*.deb)
if [ ${#packages[@]} -ne 1 ]; then
    echo "FAILED: expected one dappleorb_*.deb in $deb_folder, found ${#packages[@]}"
    exit 1
fi
package=$(realpath "${packages[0]}")

scratch=$(mktemp -d)
window_pid=""
installed=""
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
    if [ -n "$installed" ]; then
        if ! DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 \
                dappleorb >"$scratch/remove.log" 2>&1; then
            echo "removing the package failed:"
            cat "$scratch/remove.log"
        fi
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
# An interrupt or a timeout's termination still removes the package.
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAILED: $*"
    exit 1
}

# Every shared library the programs load directly must come from a package that Depends names:
# that is what the computation of the dependencies is for.
depends=$(dpkg-deb --field "$package" Depends)
echo "Depends: $depends"
# The package names alone, one a line; alternatives ("a | b") count each.
depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
contents=$(dpkg-deb --contents "$package")
dpkg-deb --extract "$package" "$scratch/unpacked"
for program in dappleorb dappleorb-render; do
    grep -q " ./usr/bin/$program\$" <<<"$contents" || fail "the package holds no /usr/bin/$program"
    binary=$scratch/unpacked/usr/bin/$program
    while read -r library; do
        # The dynamic loader shows by its path alone.
        path=$(ldd "$binary" | awk -v lib="$library" '
            $1 == lib && $2 == "=>" { print $3 }
            $2 != "=>" && substr($1, length($1) - length(lib)) == "/" lib { print $1 }')
        [ -n "$path" ] || fail "$program needs $library, which this machine does not have"
        owner=""
        for candidate in "$path" "$(realpath "$path")" "/usr$path" "/usr$(realpath "$path")"; do
            owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) &&
                [ -n "$owner" ] && break
        done
        [ -n "$owner" ] || fail "no package owns $path, which $program needs"
        grep -Fxq "$owner" <<<"$depended" ||
            fail "$program needs $library from $owner, which Depends does not name"
    done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
done
for library in libqt6widgets6 zlib1g libstdc++6 libc6; do
    grep -Fxq "$library" <<<"$depended" || fail "Depends does not name $library"
done

echo "== apt-get install $(basename "$package")"
installed=1
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 "$package" >"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log"; fail "apt-get install failed"; }
dpkg-query -W -f='${Status}' dappleorb | grep -q 'install ok installed' || fail "not installed"
for path in /usr/share/applications/dappleorb.desktop /usr/share/man/man1/dappleorb-render.1.gz \
            /usr/share/icons/hicolor/32x32/apps/dappleorb.png; do
    [ -f "$path" ] || fail "$path is missing after installation"
done

echo "== /usr/bin/dappleorb-render"
version=$(/usr/bin/dappleorb-render --version) || fail "--version failed"
echo "$version"
expected_version=$(dpkg-deb --field "$package" Version)
[ "$version" = "dappleorb-render ${expected_version%-*}" ] ||
    fail "--version says '$version'; the package is version $expected_version"
/usr/bin/dappleorb-render --width 64 --height 48 --seed 7 --quiet -o "$scratch/small.png" ||
    fail "rendering a PNG failed"
size=$(identify -format '%w x %h %m' "$scratch/small.png") || fail "the PNG does not decode"
[ "$size" = "64 x 48 PNG" ] || fail "the PNG is $size, not 64 x 48"
# The installed (stripped) program paints what the one built here paints.
/usr/bin/dappleorb-render --width 64 --height 48 --seed 7 --quiet -o "$scratch/installed.bmp" ||
    fail "rendering a BMP failed"
"$built_renderer" --width 64 --height 48 --seed 7 --quiet -o "$scratch/built.bmp"
cmp "$scratch/installed.bmp" "$scratch/built.bmp" ||
    fail "the installed dappleorb-render paints otherwise than the built one"
echo "64 x 48 pictures painted"

echo "== the dappleorb:bubbles operation"
# Where the graph library looks for operations by default: no GEGL_PATH here.
module=$(sed -n 's|.* [.]\(/usr/lib/[^ ]*/gegl-0[.]4/dappleorb-bubbles[.]so\)$|\1|p' <<<"$contents")
[ -n "$module" ] || fail "the package holds no dappleorb-bubbles.so in a gegl-0.4 folder"
[ -f "$module" ] || fail "$module is missing after installation"
# Read whole first: a grep that stops at the first match could end the listing with SIGPIPE.
listing=$(gegl --list-all 2>/dev/null) || fail "the graph library could not list its operations"
grep -qx 'dappleorb:bubbles' <<<"$listing" ||
    fail "the graph library does not list dappleorb:bubbles"
env -u GEGL_PATH gegl -o "$scratch/operation.png" -- dappleorb:bubbles width=64 height=48 seed=7 \
    >"$scratch/gegl.log" 2>&1 || { cat "$scratch/gegl.log"; fail "gegl could not run the operation"; }
/usr/bin/dappleorb-render --width 64 --height 48 --seed 7 --quiet -o "$scratch/renderer.png"
differing=$(compare -metric AE "$scratch/operation.png" "$scratch/renderer.png" null: 2>&1) || true
[ "$differing" = "0" ] ||
    fail "the installed operation paints otherwise than dappleorb-render ($differing pixels differ)"
echo "the installed operation paints what dappleorb-render paints"

echo "== /usr/bin/dappleorb"
/usr/bin/dappleorb >"$scratch/window.log" 2>&1 &
window_pid=$!
window=""
for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --pid "$window_pid" --name Dappleorb 2>/dev/null |
                 head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
[ -n "$window" ] || { cat "$scratch/window.log"; fail "the installed dappleorb showed no window"; }
# The window manager may still be placing the window; a close request then can go unheeded.
sleep 0.5
wmctrl -i -c "$window" || fail "wmctrl could not close the window"
for _ in $(seq 100); do
    kill -0 "$window_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$window_pid" 2>/dev/null &&
    fail "the installed dappleorb did not end when its window was closed"
status=0
wait "$window_pid" || status=$?
window_pid=""
if [ "$status" -ne 0 ]; then
    cat "$scratch/window.log"
    fail "the installed dappleorb ended with status $status"
fi
echo "the window opened and closed with status 0"

echo "== apt-get remove dappleorb"
installed=""
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 dappleorb \
    >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log"; fail "apt-get remove failed"; }
if [ -e /usr/bin/dappleorb ] || [ -e /usr/bin/dappleorb-render ]; then
    fail "removing the package left the programs"
fi
echo "installed, ran and removed $(basename "$package")"
