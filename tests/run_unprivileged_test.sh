#!/usr/bin/env bash
# run_unprivileged.sh as the suite uses it, from a checkout that only root may enter (as under
# /root): the program runs as nobody from a copy, sees copies of what --with names, passes its
# status on, and no folder outside the run's own changes or is left behind.
#
#   run_unprivileged_test.sh
#
# Root only (exit status 77, not run, otherwise): as another user the script runs the program
# as it is.
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: run_unprivileged_test.sh" >&2
    exit 2
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "NOT RUN: only root hands the program to another user"
    exit 77
fi
runner=$(cd "$(dirname "$0")" && pwd)/run_unprivileged.sh

# own/ stands for /root: mode 700, with the checkout and its build inside.
own=$(mktemp -d)
trap 'rm -rf "$own"' EXIT
build=$own/checkout/build
mkdir -p "$build" "$own/unreachable-tmp"
# The temporary folder the runs make their scratch folders in, reachable by everyone.
reachable_tmp=$(mktemp -d "$own.tmp.XXXXXX")
trap 'rm -rf "$own" "$reachable_tmp"' EXIT
chmod 711 "$reachable_tmp"

cat >"$build/probe" <<'EOF'
#!/usr/bin/env bash
# Says who and where it is and what it sees, then ends with the status given as --status=N.
set -u
status=0
for argument; do
    case $argument in --status=*) status=${argument#--status=} ;; esac
done
echo "user=$(id -u)"
echo "program=$0"
echo "home=$HOME"
echo "tmp=$TMPDIR"
echo "here=$(pwd)"
echo "arguments=$*"
[ -n "${DATA:-}" ] && echo "data=$DATA:$(cat "$DATA")"
[ -n "${SHARED:-}" ] && echo "shared=$(stat -c '%u %a' "$SHARED" "$SHARED/theirs" | tr '\n' ' ')"
touch "$HOME/written" && echo "home is writable"
exit "$status"
EOF
chmod 755 "$build/probe"
printf 'the data' >"$build/data.txt"
mkdir "$build/shared"
printf 'theirs' >"$build/shared/theirs"
chmod 644 "$build/shared/theirs"
chmod 1777 "$build/shared"

# The modes and owners of every folder from own/'s contents up to /, and of the temporary
# folders: none may change.
modes() {
    local folder
    for folder in "$build" "$own/checkout" "$own" "$own/unreachable-tmp" "$reachable_tmp"; do
        stat -c '%a %u %n' "$folder"
    done
    folder=$(dirname "$own")
    while :; do
        stat -c '%a %u %n' "$folder"
        [ "$folder" = / ] && break
        folder=$(dirname "$folder")
    done
}
before=$(modes)
nobody=$(id -u nobody)
failures=0
fail() {
    echo "FAILED: $case_name: $*"
    failures=$((failures + 1))
}

# name | TMPDIR for the run | status expected | lines the output must hold | runner's arguments
cases=(
    "runs the copy as nobody in a home of its own|$reachable_tmp|0|user=$nobody;arguments=one two words;home is writable;data=*/copies/*data.txt:the data|--with DATA=$build/data.txt $build/probe one two words"
    "passes the program's status on|$reachable_tmp|3|user=$nobody;arguments=--status=3|$build/probe --status=3"
    "a copied folder keeps its owner and modes|$reachable_tmp|0|shared=0 1777 0 644 |--with SHARED=$build/shared $build/probe"
    "an unreachable temporary folder gives way to /tmp|$own/unreachable-tmp|0|user=$nobody;tmp=/tmp/dappleorb-unprivileged.*|$build/probe"
    "refuses an unknown option|$reachable_tmp|2||--copy $build/data.txt $build/probe"
    "refuses --with without a variable|$reachable_tmp|2||--with $build/data.txt $build/probe"
    "refuses a missing file|$reachable_tmp|1||--with DATA=$build/no-such-file $build/probe"
)
for entry in "${cases[@]}"; do
    IFS='|' read -r case_name tmp expected_status wanted arguments <<<"$entry"
    read -ra words <<<"$arguments"
    status=0
    output=$(TMPDIR=$tmp "$runner" "${words[@]}" 2>&1) || status=$?
    [ "$status" = "$expected_status" ] || fail "status $status, not $expected_status"
    IFS=';' read -ra lines <<<"$wanted"
    for line in "${lines[@]}"; do
        found=""
        while IFS= read -r said; do
            # shellcheck disable=SC2053 # the wanted line is a pattern
            [[ $said == $line ]] && found=1
        done <<<"$output"
        [ -n "$found" ] || fail "no line '$line' in:"$'\n'"$output"
    done
    # The program ran from a copy in a scratch folder, and that folder is gone.
    program=$(sed -n 's/^program=//p' <<<"$output")
    if [ -n "$program" ]; then
        case $program in
        "$build"/*) fail "the program ran from the build, not from a copy" ;;
        esac
        scratch=$(dirname "$(dirname "$program")")
        [ ! -e "$scratch" ] || fail "the scratch folder $scratch was left behind"
        [ "$(sed -n 's/^here=//p' <<<"$output")" = "$scratch/home" ] ||
            fail "the program did not run in its home folder"
    fi
    [ -z "$(ls -A "$reachable_tmp")" ] || fail "left in the temporary folder: $(ls -A "$reachable_tmp")"
    after=$(modes)
    [ "$after" = "$before" ] || fail "folders changed:"$'\n'"$(diff <(echo "$before") <(echo "$after"))"
done
case_name="the originals"
[ "$(stat -c '%a %u' "$build/shared")" = "1777 0" ] && [ "$(cat "$build/shared/theirs")" = theirs ] &&
    [ "$(cat "$build/data.txt")" = "the data" ] || fail "a file that was copied changed"

if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "${#cases[@]} cases passed"
