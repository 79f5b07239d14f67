# What the Windows steps share: a fresh Wine prefix of their own. Source it from the top of the
# checkout after tools/common.sh.
#
# Under Wine a program of the wrong architecture ends at once with status 0 and prints nothing,
# and a missing display hangs the first window: callers check what the programs produced and
# bound every run with timeout.

wine_loader=$(command -v wine || echo /usr/lib/wine/wine)
wine_server=$(command -v wineserver || echo /usr/lib/wine/wineserver)
wine_scratch=""
wine_saved_environment=()

# start_wine_prefix win32|win64: a new prefix of that architecture in a scratch folder that
# stop_wine_prefix removes. Exports WINEPREFIX, WINEARCH and the rest, starts one persistent
# server and sets the prefix up, bounded. The prefix gets TrueType fonts of its own: without them
# Wine draws every text blank without an error.
start_wine_prefix() {
    local architecture=$1
    wine_saved_environment=("TMPDIR=${TMPDIR-}" "HOME=${HOME-}")
    wine_scratch=$(mktemp -d)
    mkdir "$wine_scratch/prefix" "$wine_scratch/tmp" "$wine_scratch/home"
    export WINEPREFIX=$wine_scratch/prefix WINEARCH=$architecture WINEDEBUG=-all
    # No offer to install Mono or Gecko, and no menu entries or file associations written
    # outside the prefix for the shortcuts that an installer makes.
    export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
    # The server keeps its socket in a folder of its own under TMPDIR, which outlives it; the
    # prefix links its user folders into HOME. Both go into the scratch folder.
    export TMPDIR=$wine_scratch/tmp HOME=$wine_scratch/home
    # Started by a test program instead, the server and Wine's background services would hold
    # on to that program's output after it ends, and whoever reads it would wait for them.
    "$wine_server" -p
    if ! timeout 300 "$wine_loader" wineboot --init </dev/null >/dev/null 2>&1; then
        echo "wine: the $architecture prefix was not set up within 300 s" >&2
        return 1
    fi
    local fonts=$WINEPREFIX/drive_c/windows/Fonts
    mkdir -p "$fonts"
    cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf \
        /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf "$fonts/"
}

# Ends the prefix's server and every program still running in it, and removes the scratch folder.
stop_wine_prefix() {
    [ -n "$wine_scratch" ] || return 0
    "$wine_server" -k 2>/dev/null || true
    timeout 60 "$wine_server" -w 2>/dev/null || true
    rm -rf "$wine_scratch"
    wine_scratch=""
    unset WINEPREFIX WINEARCH
    local setting
    for setting in "${wine_saved_environment[@]}"; do
        export "${setting?}"
    done
    [ -n "$TMPDIR" ] || unset TMPDIR
}

# The Unix path of a file in the prefix's C: drive, from its Windows path (C:\a\b).
wine_unix_path() {
    local path=${1#[Cc]:}
    printf '%s/drive_c%s\n' "$WINEPREFIX" "${path//\\//}"
}
