#!/usr/bin/env bash
# The README's examples that run the renderer or write into docs/ or textures/, run as they
# stand in a scratch folder, with the built renderer and operation: each must succeed, and the pictures they make
# in docs/ must be byte for byte those in the checkout's docs/, so that running them from the
# top of the checkout changes no file. Every picture of docs/ that the README shows must come
# from one of them, except the screenshots of the window and of the web page (desktop and phone). The README's
# table of the renderer's options must name exactly the options of its --help.
#
#   readme_examples.sh README RENDERER GEGL_MODULE_FOLDER
set -euo pipefail
if [ $# -ne 3 ] || [[ $1 == -* ]]; then
    echo "usage: readme_examples.sh README RENDERER GEGL_MODULE_FOLDER" >&2
    exit 2
fi
readme=$(realpath "$1")
renderer=$(realpath "$2")
module_folder=$(realpath "$3")
checkout_docs=$(dirname "$readme")/docs
screenshots=(window.png web.png web-phone.png)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin" "$scratch/work"
ln -s "$renderer" "$scratch/bin/dappleorb-render"
export PATH=$scratch/bin:$PATH
# The operation from the build, and the library's own operations beside it.
export GEGL_PATH=$module_folder:$(pkg-config --variable=pluginsdir gegl-0.4)

# The README's indented code blocks, one a line, their own lines joined by the record
# separator character.
separator=$'\036'
blocks=$(awk -v separator="$separator" '
    /^    / && (previous == "" || inside) { block = block substr($0, 5) separator; inside = 1; previous = $0; next }
    { if (inside) print block; block = ""; inside = 0; previous = $0 }
    END { if (inside) print block }' "$readme")

failures=0
ran=0
# As the README says: elsewhere than at the top of the checkout, make docs/ first.
mkdir "$scratch/work/docs"
# The quick start runs the renderer where the build leaves it.
mkdir -p "$scratch/work/build/cli"
ln -s "$renderer" "$scratch/work/build/cli/dappleorb-render"
while IFS= read -r block; do
    commands=$(tr "$separator" '\n' <<<"$block")
    # Those that paint: into docs/ or textures/, and every other that runs the renderer, but
    # for its synopsis and the poster of tiles, which cli_poster_join runs without GNU parallel.
    if ! grep -Eq '(^|[ =])(docs|textures)/' <<<"$commands"; then
        grep -q 'dappleorb-render' <<<"$commands" || continue
        grep -Eq '\[options\]|^parallel ' <<<"$commands" && continue
    fi
    ran=$((ran + 1))
    if ! (cd "$scratch/work" && bash -euo pipefail -c "$commands") >"$scratch/log" 2>&1; then
        echo "FAILED: the README's example"
        sed 's/^/    /' <<<"$commands"
        echo "  said:"
        sed 's/^/    /' "$scratch/log"
        failures=$((failures + 1))
    fi
done <<<"$blocks"
[ "$ran" -gt 0 ] || { echo "FAILED: no example of the README writes into docs/"; exit 1; }

# The README's table of the renderer's options names every option that --help lists, and no
# other.
table=$(grep -E '^\| `-' "$readme" | cut -d'|' -f2 | grep -oE '(^|[ `])--?[a-z][a-z-]*' |
    tr -d ' `' | sort -u)
listed=$("$renderer" --help |
    sed -nE 's/^  (-[a-z]), (--[a-z-]+).*/\1\n\2/p; s/^  (--[a-z-]+).*/\1/p' | sort -u)
if [ -z "$table" ] || [ "$table" != "$listed" ]; then
    echo "FAILED: the README's table of options is not what --help lists:"
    diff <(echo "$listed") <(echo "$table") | sed 's/^/    /' || true
    failures=$((failures + 1))
fi

# The pictures the README shows from docs/.
shown=$(grep -o '!\[[^]]*\](docs/[^)]*)' "$readme" | sed 's/^.*](docs\///; s/)$//' | sort -u)
for picture in $shown; do
    if printf '%s\n' "${screenshots[@]}" | grep -Fxq "$picture"; then
        continue
    fi
    if [ ! -f "$scratch/work/docs/$picture" ]; then
        echo "FAILED: no example of the README makes docs/$picture, which it shows"
        failures=$((failures + 1))
    elif ! cmp -s "$scratch/work/docs/$picture" "$checkout_docs/$picture"; then
        echo "FAILED: the README's example makes another docs/$picture than the checkout's" \
             "($(stat -c %s "$scratch/work/docs/$picture") bytes against" \
             "$(stat -c %s "$checkout_docs/$picture")); paint it again with that example"
        failures=$((failures + 1))
    fi
done
# And nothing in docs/ that the checkout does not hold.
for made in "$scratch/work/docs"/*; do
    [ -f "$checkout_docs/$(basename "$made")" ] ||
        { echo "FAILED: an example writes docs/$(basename "$made"), which the checkout lacks"; failures=$((failures + 1)); }
done

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "$ran examples of the README ran; docs/ as the checkout holds it"
