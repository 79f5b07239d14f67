#!/usr/bin/env bash
# Runs a test program as the unprivileged user nobody when started as root, and as it is
# otherwise: the permission cases mean nothing to root, whom no permission stops.
#
#   run_unprivileged.sh [--with VARIABLE=PATH]... PROGRAM [ARGUMENT...]
#
# The build may lie where the ordinary user cannot enter (a checkout under /root), and no
# folder outside the run's own is opened for it: PROGRAM, and each file or folder named by
# --with, are copied into a scratch folder that the ordinary user can reach, each VARIABLE is
# set to its copy's path, and the scratch folder goes again at the end. Copies keep their
# owners and modes. The program runs in a home folder of its own there, which is also its
# temporary folder.
set -euo pipefail
usage="usage: run_unprivileged.sh [--with VARIABLE=PATH]... PROGRAM [ARGUMENT...]"

with=()
while [ $# -gt 0 ]; do
    case $1 in
    --with)
        [[ ${2:-} =~ ^[A-Za-z_][A-Za-z0-9_]*=.+ ]] || { echo "$usage" >&2; exit 2; }
        with+=("$2")
        shift 2
        ;;
    -h | --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
    esac
done
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }

if [ "$(id -u)" -ne 0 ]; then
    exec env "${with[@]}" "$@"
fi
if ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "cannot run the permission cases: no user nobody or no setpriv" >&2
    exit 1
fi
group=$(id -gn nobody)
as_nobody() {
    setpriv --reuid=nobody --regid="$group" --clear-groups --inh-caps=-all "$@"
}

# The scratch folder: in the temporary folder if the ordinary user can reach it, else in /tmp.
parent=${TMPDIR:-/tmp}
as_nobody test -x "$parent" || parent=/tmp
if ! as_nobody test -x "$parent"; then
    echo "cannot run the permission cases: the user nobody cannot enter $parent" >&2
    exit 1
fi
scratch=$(mktemp -d "$parent/dappleorb-unprivileged.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
# Others may pass through the scratch folder, not list it; what they run is in copies/.
chmod 711 "$scratch"
mkdir -m 755 "$scratch/copies"
mkdir -m 700 "$scratch/home"
chown nobody "$scratch/home"

# Copies one file or folder into copies/ under a name of its own and prints the copy's path.
copy_in() {
    local index=$1 source=$2
    [ -e "$source" ] || { echo "run_unprivileged.sh: no such file or folder: $source" >&2; return 1; }
    local copy=$scratch/copies/$index-$(basename "$source")
    cp -a "$source" "$copy"
    echo "$copy"
}

variables=(HOME="$scratch/home" TMPDIR="$scratch/home")
index=0
for pair in "${with[@]}"; do
    index=$((index + 1))
    variables+=("${pair%%=*}=$(copy_in "$index" "${pair#*=}")")
done
program=$(command -v "$1") || { echo "run_unprivileged.sh: no program $1" >&2; exit 1; }
shift
program=$(copy_in 0 "$program")

cd "$scratch/home"
status=0
env -u XDG_RUNTIME_DIR "${variables[@]}" \
    setpriv --reuid=nobody --regid="$group" --clear-groups "$program" "$@" || status=$?
exit $status
