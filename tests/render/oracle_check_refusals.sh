#!/usr/bin/env bash
# extended_oracle_check passes a true record and refuses every spoilt one: a result one unit off
# in its last place, a comparison turned round, a malformed value, a record without its first
# line, one cut short, and none at all (what a program that Wine cannot run leaves).
#   oracle_check_refusals.sh RECORDER CHECKER
set -euo pipefail
recorder=$1 checker=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$recorder" 7 300 >"$work/record"
lines=$(wc -l <"$work/record")

failed=0
expect() { # pass|refuse WHAT FILE
    local want=$1 what=$2 file=$3 status=0
    "$checker" <"$file" >"$work/out" || status=$?
    if { [ "$want" = pass ] && [ $status -eq 0 ]; } || { [ "$want" = refuse ] && [ $status -eq 1 ]; }; then
        echo "ok: $want $what"
    else
        echo "FAILED: expected to $want $what, status $status:" >&2
        cat "$work/out" >&2
        failed=$((failed + 1))
    fi
}
# Changes the last hex digit of the last field on line $1 (0 and 1 swap, others become 0).
spoil_result() {
    awk -v n="$1" 'NR == n { d = substr($NF, length($NF)); $NF = substr($NF, 1, length($NF) - 1) (d == "0" ? "1" : "0") } { print }' \
        "$work/record"
}

expect pass "the record as written" "$work/record"
# A product and a square root from the random part, past the special values.
product=$(awk 'NR > 6000 && $1 == "*" && $4 ~ /^N/ { print NR; exit }' "$work/record")
root=$(awk 'NR > 6000 && $1 == "sqrt" && $3 ~ /^N/ { print NR; exit }' "$work/record")
spoil_result "$product" >"$work/product"
expect refuse "a product one unit off (line $product)" "$work/product"
spoil_result "$root" >"$work/root"
expect refuse "a square root one unit off (line $root)" "$work/root"
awk 'NR > 6000 && $1 == "compare" && !done { $NF = ($NF == "00111" ? "11011" : "00111"); done = 1 } { print }' \
    "$work/record" >"$work/compare"
expect refuse "a comparison turned round" "$work/compare"
awk 'NR == 10 { $2 = "X" substr($2, 2) } { print }' "$work/record" >"$work/malformed"
expect refuse "a value of no kind" "$work/malformed"
tail -n +2 "$work/record" >"$work/headless"
expect refuse "a record without the line naming its build" "$work/headless"
head -n $((lines / 2)) "$work/record" >"$work/short"
expect refuse "a record cut short" "$work/short"
head -n $((lines - 1)) "$work/record" >"$work/unended"
expect refuse "a record without its last line" "$work/unended"
sed '$d' "$work/record" >"$work/recounted"
echo "end $((lines - 3))" >>"$work/recounted"
expect refuse "a record whose count is one short" "$work/recounted"
: >"$work/empty"
expect refuse "no record at all" "$work/empty"

[ "$failed" -eq 0 ]
