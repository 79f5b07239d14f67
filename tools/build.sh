#!/usr/bin/env bash
# Configures and builds the project in build/ (or $DAPPLEORB_BUILD_DIR), with $DAPPLEORB_JOBS
# parallel jobs (default: one per core). Arguments -DNAME=VALUE go to cmake; --target NAME
# builds that target alone. tools/start, tools/test and tools/compare-engines all build here,
# with the same type and options, so that none of them rebuilds what another has built.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh

usage="usage: tools/build.sh [-DNAME=VALUE...] [--target NAME]"
options=()
targets=()
while [ $# -gt 0 ]; do
    case $1 in
    -D?*) options+=("$1") ;;
    --target)
        [ -n "${2:-}" ] || { echo "$usage" >&2; exit 2; }
        targets+=(--target "$2")
        shift
        ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
    shift
done
jobs=$(parallel_jobs)

build_dir=${DAPPLEORB_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}" >/dev/null
cmake --build "$build_dir" "${targets[@]}" -j"$jobs"
