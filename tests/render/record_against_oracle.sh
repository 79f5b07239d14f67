#!/usr/bin/env bash
# Runs an extended_record program (through EMULATOR, Wine for a build for Windows, or "" to run it
# as it is) and checks its record against MPFR with extended_oracle_check.
#   record_against_oracle.sh EMULATOR RECORDER CHECKER SEED COUNT
set -euo pipefail
emulator=$1 recorder=$2 checker=$3 seed=$4 count=$5
run=("$recorder")
[ -z "$emulator" ] || run=("$emulator" "$recorder")
# Each of the COUNT rounds records at least nine operations.
"${run[@]}" "$seed" "$count" </dev/null | "$checker" $((9 * count))
