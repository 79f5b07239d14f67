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
# The ordinary user has a home and a runtime folder of its own for the run.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chown nobody "$scratch"
chmod 700 "$scratch"
env -u XDG_RUNTIME_DIR HOME="$scratch" TMPDIR="$scratch" \
    setpriv --reuid=nobody --regid="$group" --clear-groups "$@"
