#!/usr/bin/env bash
# Runs a test program as the unprivileged user nobody when started as root, and as it is
# otherwise: the permission cases mean nothing to root, whom no permission stops.
set -euo pipefail
if [ "$(id -u)" -ne 0 ]; then
    exec "$@"
fi
if ! id nobody >/dev/null 2>&1 || ! command -v setpriv >/dev/null; then
    echo "cannot run the permission cases: no user nobody or no setpriv" >&2
    exit 1
fi
group=$(id -gn nobody)
# The ordinary user must reach the programs under test: a checkout inside a folder that only
# root may enter (as mktemp makes them) gets search permission for others on the way down.
# Search alone lists nothing; it is left in place, as tests running side by side rely on it.
folder=$(cd "$(dirname "$1")" && pwd)
while [ "$folder" != / ]; do
    if ! setpriv --reuid=nobody --regid="$group" --clear-groups --inh-caps=-all \
        test -x "$folder"; then
        chmod o+x "$folder"
    fi
    folder=$(dirname "$folder")
done
# The ordinary user has a home and a runtime folder of its own for the run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chown nobody "$scratch"
chmod 700 "$scratch"
env -u XDG_RUNTIME_DIR HOME="$scratch" TMPDIR="$scratch" \
    setpriv --reuid=nobody --regid="$group" --clear-groups "$@"
