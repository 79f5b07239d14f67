#!/usr/bin/env bash
# The suite's helper scripts refuse arguments they do not know, with status 2 and their usage,
# and do nothing then: a mistyped option must not be taken for a path or quietly ignored.
#
#   helper_arguments_test.sh
set -euo pipefail
if [ $# -ne 0 ]; then
    echo "usage: helper_arguments_test.sh" >&2
    exit 2
fi
tests=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
target=$scratch/made

# script | arguments, split at spaces ($target: a path that must not appear)
cases=(
    "ui/other_users_folder.sh|$target --rmove"
    "ui/other_users_folder.sh|$target --remove extra"
    "ui/other_users_folder.sh|--remove"
    "ui/other_users_folder.sh|"
    "cli/poster_join.sh|"
    "cli/poster_join.sh|/bin/true $target"
    "cli/poster_join.sh|--renderer /bin/true"
    "packaging/check_deb_install.sh|$target"
    "packaging/check_deb_install.sh|$target /bin/true $target"
    "docs/readme_examples.sh|$target /bin/true"
    "run_unprivileged.sh|--copy $target /bin/true"
    "run_unprivileged.sh|"
    "run_unprivileged_test.sh|$target"
    "helper_arguments_test.sh|$target"
    "start_without_display_test.sh|$target"
    "cli/bash_completion_test.sh|"
    "cli/bash_completion_test.sh|/bin/true"
    "gegl/user_install_test.sh|$target /bin/true"
)
failures=0
for entry in "${cases[@]}"; do
    IFS='|' read -r script arguments <<<"$entry"
    read -ra words <<<"$arguments"
    status=0
    said=$(bash "$tests/$script" "${words[@]}" 2>&1) || status=$?
    problem=""
    [ "$status" -eq 2 ] || problem="status $status, not 2"
    grep -q "^usage: $(basename "$script")" <<<"$said" || problem="${problem:+$problem; }no usage line"
    [ ! -e "$target" ] || problem="${problem:+$problem; }it made $target"
    if [ -n "$problem" ]; then
        echo "FAILED: $script $arguments: $problem"
        sed 's/^/    /' <<<"$said"
        failures=$((failures + 1))
    fi
    rm -rf "$target"
done
if [ "$failures" -ne 0 ]; then
    echo "$failures failed"
    exit 1
fi
echo "${#cases[@]} cases passed"
