#!/usr/bin/env bash
# Configures and builds the project in build/ (or $DAPPLEORB_BUILD_DIR), with $DAPPLEORB_JOBS
# parallel jobs (default: one per core). Arguments -DNAME=VALUE go to cmake.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/common.sh

usage="usage: tools/build.sh [-DNAME=VALUE...]"
for argument in "$@"; do
    case $argument in
    -D?*) ;;
    -h | --help) echo "$usage"; exit 0 ;;
    *) echo "$usage" >&2; exit 2 ;;
    esac
done
jobs=$(parallel_jobs)

build_dir=${DAPPLEORB_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"$jobs"
