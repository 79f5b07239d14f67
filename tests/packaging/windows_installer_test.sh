#!/usr/bin/env bash
# The Windows installer and the portable .zip under Wine, once in a 32-bit and once in a 64-bit
# prefix, each fresh: a silent install puts the programs of that Windows's architecture into
# Program Files with an uninstaller, a Start-menu entry (with the window program) and an entry in
# the list of programs; the installed renderer paints what the portable one paints; a silent
# uninstall takes the files, the entry and the registration away again.
#
#   windows_installer_test.sh SETUP.exe PACKAGES_FOLDER VERSION
#
# PACKAGES_FOLDER holds dappleorb-VERSION-win32.zip and dappleorb-VERSION-win64.zip.
# Run from the top of the checkout (tools/test-windows does), with an X server in DISPLAY when the
# programs include the window.
set -euo pipefail
source tools/common.sh
source tools/wine.sh

if [ $# -ne 3 ]; then
    echo "usage: $0 SETUP.exe PACKAGES_FOLDER VERSION" >&2
    exit 2
fi
setup=$(realpath "$1")
packages=$(realpath "$2")
version=$3
trap stop_wine_prefix EXIT

passed=0
failed=0
check() {
    local what=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
        echo "ok: $what"
    else
        failed=$((failed + 1))
        echo "FAILED: $what" >&2
    fi
}

# Waits, up to SECONDS, for a command to succeed.
wait_for() {
    local seconds=$1 deadline
    shift
    deadline=$((SECONDS + seconds))
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        sleep 0.2
    done
}

uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Dappleorb'
# The registration belongs in the registry view of the installed programs' architecture.
registry_view=()
registry_values() {
    timeout 120 "$wine_loader" reg query "$uninstall_key" "${registry_view[@]}" 2>/dev/null \
        </dev/null | tr -d '\r'
}
registry_value() { # NAME: the value's data, from the listing in $listing
    awk -v name="$1" '$1 == name { sub(/^[ \t]*[^ \t]+[ \t]+[^ \t]+[ \t]+/, ""); print; exit }' \
        <<<"$listing"
}
no_registration() {
    ! timeout 120 "$wine_loader" reg query "$uninstall_key" "${registry_view[@]}" </dev/null \
        >/dev/null 2>&1
}
is_absent() { [ ! -e "$1" ]; }
same_file() { cmp -s "$1" "$2"; }
equals() { [ "$1" = "$2" ]; }
# The DLLs a program imports, every one a part of Windows: a program linked against MinGW's
# run-time DLLs (libstdc++, libgcc, libwinpthread) would not start on a Windows without them.
declare -A system_dll=()
for dll in kernel32 user32 gdi32 comctl32 comdlg32 advapi32 shell32 ole32 oleaut32 oleacc msvcrt; do
    system_dll[$dll.dll]=1
done
imports_system_dlls_only() {
    local dlls dll
    dlls=$(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr A-Z a-z)
    [ -n "$dlls" ] || return 1
    for dll in $dlls; do
        [ -n "${system_dll[$dll]:-}" ] || { echo "$1 imports $dll" >&2; return 1; }
    done
}
# A BMP's width and height, from its header (little-endian 32-bit fields at bytes 18 and 22).
bmp_size() { od -An -tu4 -j18 -N8 "$1" | awk '{ print $1 "x" $2 }'; }

# The renderer's picture, painted by the program at the Windows path $1, into the Unix file $2.
paint() {
    local program=$1 picture=$2
    timeout 120 "$wine_loader" "$program" --width 61 --height 47 --step 2 --seeds 5 \
        --rgb 3,6,1 --seed 20260 --quiet -o "C:\\users\\Public\\painted.bmp" </dev/null >/dev/null
    mv "$(wine_unix_path 'C:\users\Public\painted.bmp')" "$picture"
}

for bits in 32 64; do
    echo "== The installer in a $bits-bit prefix"
    start_wine_prefix "win$bits"
    registry_view=("/reg:$bits")
    portable=$wine_scratch/portable
    mkdir "$portable"
    (cd "$portable" && cmake -E tar xf "$packages/dappleorb-$version-win$bits.zip")
    programs=$portable/dappleorb-$version-win$bits
    check "the $bits-bit .zip holds the renderer" test -f "$programs/dappleorb-render.exe"
    window=""
    [ -f "$programs/dappleorb.exe" ] && window=1
    for program in "$programs"/*.exe; do
        check "$(basename "$program") ($bits-bit) imports Windows' own DLLs only" \
            imports_system_dlls_only "$program"
    done

    install_dir='C:\Program Files\Dappleorb'
    install_unix=$(wine_unix_path "$install_dir")
    start_menu=$(wine_unix_path 'C:\ProgramData\Microsoft\Windows\Start Menu\Programs')/Dappleorb.lnk

    check "the silent install ends with status 0" \
        timeout 300 "$wine_loader" "$setup" /S </dev/null
    # Every program of the .zip is installed as it is, beside the uninstaller, and nothing else.
    expected=$( (cd "$programs" && ls; echo uninstall.exe) | sort)
    check "Program Files holds the programs and the uninstaller" \
        equals "$(cd "$install_unix" 2>/dev/null && ls | sort)" "$expected"
    for program in "$programs"/*.exe; do
        check "$(basename "$program") is installed as the $bits-bit build made it" \
            same_file "$program" "$install_unix/$(basename "$program")"
    done
    if [ -n "$window" ]; then
        check "the Start menu has the entry" test -f "$start_menu"
    else
        check "without the window program there is no Start-menu entry" is_absent "$start_menu"
    fi

    listing=$(registry_values)
    installed_kib=$(($(cat "$install_unix"/* | wc -c) / 1024))
    icon="$install_dir\\uninstall.exe,0"
    [ -n "$window" ] && icon="$install_dir\\dappleorb.exe,0"
    while IFS='|' read -r name value; do
        check "the list of programs has $name = $value" equals "$(registry_value "$name")" "$value"
    done <<EXPECTED
DisplayName|Dappleorb
DisplayVersion|$version
Publisher|The Dappleorb developers
DisplayIcon|$icon
InstallLocation|$install_dir
UninstallString|"$install_dir\\uninstall.exe"
QuietUninstallString|"$install_dir\\uninstall.exe" /S
NoModify|0x1
NoRepair|0x1
EXPECTED
    # GetSize counts whole KiB per file, so the sum may fall short by one per file.
    size=$(($(registry_value EstimatedSize)))
    check "the list of programs shows the size ($size KiB for $installed_kib KiB installed)" \
        test "$size" -le "$installed_kib" -a "$size" -ge $((installed_kib - 3)) -a "$size" -gt 0

    paint "$install_dir\\dappleorb-render.exe" "$wine_scratch/installed.bmp"
    paint "$(printf 'Z:%s' "${programs//\//\\}")\\dappleorb-render.exe" "$wine_scratch/portable.bmp"
    check "the installed renderer paints a picture of the size asked for" \
        equals "$(bmp_size "$wine_scratch/installed.bmp")" "61x47"
    check "the installed renderer paints what the portable one paints" \
        same_file "$wine_scratch/installed.bmp" "$wine_scratch/portable.bmp"

    check "the silent uninstall ends with status 0" \
        timeout 300 "$wine_loader" "$install_unix/uninstall.exe" /S </dev/null
    # The uninstaller runs on from a copy of itself in the temporary folder: wait for its work.
    check "the uninstall removes the program folder" wait_for 120 is_absent "$install_unix"
    check "the uninstall removes the Start-menu entry" is_absent "$start_menu"
    check "the uninstall removes the registration" wait_for 120 no_registration
    stop_wine_prefix
done

echo "windows installer: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
