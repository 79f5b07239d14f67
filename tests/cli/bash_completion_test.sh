#!/usr/bin/env bash
# The renderer's bash completion against the program itself: it offers exactly the options that
# --help lists, exactly the choices --help shows for each option that takes one, and the right
# kind of file name where a file goes.
# usage: bash_completion_test.sh RENDERER COMPLETION_SCRIPT
set -euo pipefail
if [ $# -ne 2 ]; then
    echo "usage: bash_completion_test.sh RENDERER COMPLETION_SCRIPT" >&2
    exit 2
fi
renderer=$1
script=$2
failures=0

folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder"
touch a.png B.PNG c.bmp d.txt
mkdir pictures

# What the completion offers for the words of a command line, the last being completed; sorted,
# one a line.
offered() {
    bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
             _dappleorb_render; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$script" "$@"
}

expect() {
    local what=$1 expected=$2 got=$3
    if [ "$got" != "$expected" ]; then
        echo "FAILED: $what: expected [$expected], got [$got]" | tr '\n' ' '
        echo
        failures=$((failures + 1))
    else
        echo "ok: $what"
    fi
}

help=$("$renderer" --help)
# "  -o, --output FILE   ..." and "  --engine fast|reference": the spellings, and the choices.
spellings=$(sed -nE 's/^  (-[a-z]), (--[a-z-]+).*/\1\n\2/p; s/^  (--[a-z-]+).*/\1/p' <<<"$help")
expect "every option --help lists, and --" "$(printf '%s\n' $spellings -- | sort)" \
    "$(offered dappleorb-render -)"
expect "the options that start so" "--seed
--seeds" "$(offered dappleorb-render --see)"

choices=$(sed -nE 's/^  (--[a-z-]+) ([a-z0-9]+(\|[a-z0-9]+)+)( .*)?$/\1 \2/p' <<<"$help")
[ -n "$choices" ] || { echo "FAILED: --help shows no option with choices"; exit 1; }
while read -r option values; do
    expect "the choices of $option" "$(tr '|' '\n' <<<"$values" | sort)" \
        "$(offered dappleorb-render -o a.png "$option" "")"
done <<<"$choices"
expect "a choice that starts so" "reference" "$(offered dappleorb-render --engine r)"
expect "the compression levels" "$(seq 0 9)" "$(offered dappleorb-render --compression "")"

expect "-o: pictures, folders and standard output" "-
B.PNG
a.png
c.bmp
pictures" "$(offered dappleorb-render --seed 1 -o "")"
expect "--output too" "a.png" "$(offered dappleorb-render --output a)"
expect "--points: any file, or standard input" "-
B.PNG
a.png
c.bmp
d.txt
pictures" "$(offered dappleorb-render --points "")"
expect "no completion for a number" "" "$(offered dappleorb-render --width "")"
expect "nothing after --" "" "$(offered dappleorb-render -o a.png -- -)"

if ((failures > 0)); then
    echo "$failures failed"
    exit 1
fi
