#!/usr/bin/env bash
# Installs the Debian packages that packaging.deb built, as a user would, one after the other,
# and runs what each installed: from dappleorb, dappleorb-render --version and a small picture,
# and the window program under the X server in DISPLAY until the window manager closes it; from
# dappleorb-gegl, the operation through the gegl tool. Each is removed again, dappleorb first
# (the operation needs nothing of it), and at the end also after a failure, so that the machine
# is left as it was.
#
#   check_deb_install.sh DEB_FOLDER BUILT_RENDERER
#
# It changes the machine's installed packages, so it runs only as root, and not at all where a
# dappleorb package is installed already (that one is left alone). Exit status 77 means not run.
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: check_deb_install.sh DEB_FOLDER BUILT_RENDERER" >&2
    exit 2
fi
deb_folder=$1
built_renderer=$2
not_run=77
names=(dappleorb dappleorb-gegl)

if [ "$(id -u)" -ne 0 ]; then
    echo "NOT RUN: installing the package needs root (run the suite as root to include it)"
    exit $not_run
fi
# Another checkout's test suite on this machine may be doing the same: one at a time, or the
# first to finish would remove the package from under the other.
exec 9>/run/lock/dappleorb-package-test.lock
flock -w 600 9 || { echo "FAILED: another run of this test held the lock for 10 minutes"; exit 1; }
is_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}
for name in "${names[@]}"; do
    if is_installed "$name"; then
        echo "NOT RUN: the package $name is installed on this machine already; it is not replaced"
        echo "(apt-get remove $name, then run this test again)"
        exit $not_run
    fi
done
if [ -z "${DISPLAY:-}" ]; then
    echo "FAILED: the window program needs an X server with a window manager in DISPLAY" \
         "(tools/test starts one)"
    exit 1
fi

shopt -s nullglob
declare -A package
for name in "${names[@]}"; do
    found=("$deb_folder/${name}"_*.deb)
    if [ ${#found[@]} -ne 1 ]; then
        echo "FAILED: expected one ${name}_*.deb in $deb_folder, found ${#found[@]}"
        exit 1
    fi
    package[$name]=$(realpath "${found[0]}")
done

scratch=$(mktemp -d)
window_pid=""
installed=()
remove() {
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q -o DPkg::Lock::Timeout=300 "$1" \
        >"$scratch/remove.log" 2>&1
}
cleanup() {
    [ -n "$window_pid" ] && kill "$window_pid" 2>/dev/null || true
    for name in "${installed[@]}"; do
        if ! remove "$name"; then
            echo "removing the package $name failed:"
            cat "$scratch/remove.log"
        fi
    done
    rm -rf "$scratch"
}
trap cleanup EXIT
# An interrupt or a timeout's termination still removes the packages.
trap 'exit 1' INT TERM HUP

fail() {
    echo "FAILED: $*"
    exit 1
}

# Every shared library that a package's programs or module load directly must come from a
# package that its Depends names: that is what the computation of the dependencies is for.
check_depends() {
    local name=$1 deb=${package[$1]}
    local depends depended unpacked=$scratch/unpacked-$1 binary library path owner candidate
    depends=$(dpkg-deb --field "$deb" Depends)
    echo "$name Depends: $depends"
    # The package names alone, one a line; alternatives ("a | b") count each.
    depended=$(tr ',|' '\n\n' <<<"$depends" | sed 's/^ *//; s/[ (].*//')
    dpkg-deb --extract "$deb" "$unpacked"
    while read -r binary; do
        while read -r library; do
            # The dynamic loader shows by its path alone.
            path=$(ldd "$binary" | awk -v lib="$library" '
                $1 == lib && $2 == "=>" { print $3 }
                $2 != "=>" && substr($1, length($1) - length(lib)) == "/" lib { print $1 }')
            [ -n "$path" ] || fail "${binary#"$unpacked"} needs $library, which this machine does not have"
            owner=""
            for candidate in "$path" "$(realpath "$path")" "/usr$path" "/usr$(realpath "$path")"; do
                owner=$(dpkg-query -S "$candidate" 2>/dev/null | head -n1 | cut -d: -f1) &&
                    [ -n "$owner" ] && break
            done
            [ -n "$owner" ] || fail "no package owns $path, which ${binary#"$unpacked"} needs"
            grep -Fxq "$owner" <<<"$depended" ||
                fail "${binary#"$unpacked"} needs $library from $owner, which $name's Depends does not name"
        done < <(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
    done < <(find "$unpacked/usr/bin" "$unpacked/usr/lib" -type f 2>/dev/null)
    depended_by[$name]=$depended
}
declare -A depended_by
for name in "${names[@]}"; do
    check_depends "$name"
done
for library in libqt6widgets6 zlib1g libstdc++6 libc6; do
    grep -Fxq "$library" <<<"${depended_by[dappleorb]}" || fail "dappleorb's Depends does not name $library"
done
grep -Fxq libgegl-0.4-0 <<<"${depended_by[dappleorb-gegl]}" ||
    fail "dappleorb-gegl's Depends does not name the graph library, libgegl-0.4-0"

install() {
    local name=$1
    echo "== apt-get install $(basename "${package[$name]}")"
    installed+=("$name")
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout=300 "${package[$name]}" >"$scratch/install.log" 2>&1 ||
        { cat "$scratch/install.log"; fail "apt-get install $name failed"; }
    is_installed "$name" || fail "$name is not installed"
}
uninstall() {
    local name=$1 kept=()
    echo "== apt-get remove $name"
    for other in "${installed[@]}"; do
        [ "$other" = "$name" ] || kept+=("$other")
    done
    installed=("${kept[@]}")
    remove "$name" || { cat "$scratch/remove.log"; fail "apt-get remove $name failed"; }
    ! is_installed "$name" || fail "$name is still installed"
}

install dappleorb
for path in /usr/share/applications/dappleorb.desktop /usr/share/man/man1/dappleorb-render.1.gz \
            /usr/share/icons/hicolor/32x32/apps/dappleorb.png; do
    [ -f "$path" ] || fail "$path is missing after installation"
done

echo "== /usr/bin/dappleorb-render"
version=$(/usr/bin/dappleorb-render --version) || fail "--version failed"
echo "$version"
expected_version=$(dpkg-deb --field "${package[dappleorb]}" Version)
# The first line names the program's version, then the forms the build runs with, in
# parentheses; the next, the deflate of its PNG files.
[[ ${version%%$'\n'*} == "dappleorb-render ${expected_version%-*} ("*")" ]] ||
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

echo "== /usr/bin/dappleorb"
# Numbers as wmctrl -l writes them: 0x and eight hexadecimal digits.
hexadecimal() { printf '0x%08x' "$1"; }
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
# A close request goes unheeded until the window manager has taken the window on, which it
# shows by listing it among its clients.
managed=""
for _ in $(seq 100); do
    wmctrl -l | awk '{ print $1 }' | grep -qx "$(hexadecimal "$window")" && { managed=1; break; }
    sleep 0.1
done
[ -n "$managed" ] || fail "the window manager did not take on the window within 10 s"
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

# Whether the graph library lists the operation, by its default folders alone (no GEGL_PATH).
lists_operation() {
    local listing
    # Read whole first: a grep that stops at the first match could end the listing with SIGPIPE.
    listing=$(env -u GEGL_PATH gegl --list-all 2>/dev/null) ||
        fail "the graph library could not list its operations"
    grep -qx 'dappleorb:bubbles' <<<"$listing"
}
paint_with_operation() {
    env -u GEGL_PATH gegl -o "$1" -- dappleorb:bubbles width=64 height=48 seed=7 \
        >"$scratch/gegl.log" 2>&1 || { cat "$scratch/gegl.log"; fail "gegl could not run the operation"; }
}
! lists_operation || fail "the graph library lists dappleorb:bubbles without dappleorb-gegl"

install dappleorb-gegl
echo "== the dappleorb:bubbles operation"
module=$(dpkg-query -L dappleorb-gegl | grep -x '/usr/lib/[^ ]*/gegl-0[.]4/dappleorb-bubbles[.]so') ||
    fail "dappleorb-gegl holds no dappleorb-bubbles.so in a gegl-0.4 folder"
[ -f "$module" ] || fail "$module is missing after installation"
lists_operation || fail "the graph library does not list dappleorb:bubbles"
paint_with_operation "$scratch/operation.png"
/usr/bin/dappleorb-render --width 64 --height 48 --seed 7 --quiet -o "$scratch/renderer.png"
differing=$(compare -metric AE "$scratch/operation.png" "$scratch/renderer.png" null: 2>&1) || true
[ "$differing" = "0" ] ||
    fail "the installed operation paints otherwise than dappleorb-render ($differing pixels differ)"
echo "the installed operation paints what dappleorb-render paints"

uninstall dappleorb
if [ -e /usr/bin/dappleorb ] || [ -e /usr/bin/dappleorb-render ]; then
    fail "removing dappleorb left the programs"
fi
# The operation stands on its own.
paint_with_operation "$scratch/operation-alone.png"
cmp -s "$scratch/operation.png" "$scratch/operation-alone.png" ||
    fail "without dappleorb the operation paints another picture"
echo "without dappleorb the operation paints the same picture"

uninstall dappleorb-gegl
[ ! -e "$module" ] || fail "removing dappleorb-gegl left $module"
! lists_operation || fail "the graph library still lists dappleorb:bubbles"
echo "installed, ran and removed $(basename "${package[dappleorb]}") and $(basename "${package[dappleorb-gegl]}")"
