#!/usr/bin/env bash
# A poster painted as tiles by several processes at once and joined with vips arrayjoin, as the
# README shows it, has the pixels of the picture painted whole.
#
#   poster_join.sh RENDERER
set -euo pipefail
if [ $# -ne 1 ] || [[ $1 == -* ]]; then
    echo "usage: poster_join.sh RENDERER" >&2
    exit 2
fi
renderer=$(realpath "$1")
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"

picture=(--width 600 --height 360 --step 2 --seeds 12 --seed 5 --quiet)
"$renderer" "${picture[@]}" -o whole.png
number=0
painters=()
for top in 0 120 240; do
    for left in 0 150 300 450; do
        number=$((number + 1))
        "$renderer" "${picture[@]}" --region "$left,$top,150,120" -o "tile-$number.png" &
        painters+=($!)
    done
done
for painter in "${painters[@]}"; do
    wait "$painter" || { echo "a tile could not be painted" >&2; exit 1; }
done
vips arrayjoin "$(printf 'tile-%d.png ' $(seq 12))" poster.png --across 4
# Both written again as plain pixels; the files end in their 600 x 360 x 3 bytes (the header
# holds a comment that differs).
vips copy poster.png poster.ppm
vips copy whole.png whole.ppm
pixels=$((600 * 360 * 3))
if ! cmp -s <(tail -c "$pixels" poster.ppm) <(tail -c "$pixels" whole.ppm) ||
    [ "$(stat -c %s poster.ppm)" != "$(stat -c %s whole.ppm)" ]; then
    echo "the joined tiles differ from the picture painted whole" >&2
    exit 1
fi
echo "12 tiles joined: the whole picture"
