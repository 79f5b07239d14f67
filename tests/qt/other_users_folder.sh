#!/usr/bin/env bash
# Makes (or with --remove, removes) a sticky folder open to everyone, as /tmp is, holding two
# files of root's: one that everyone may write and one that only root may. The Save command's
# test then saves over them as an ordinary user. Run as another user it makes the same folder
# with that user's files, and the test, finding no other user's files, skips.
#
#   other_users_folder.sh FOLDER [--remove]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ] || [[ $1 == -* ]] || { [ $# -eq 2 ] && [ "$2" != --remove ]; }; then
    echo "usage: other_users_folder.sh FOLDER [--remove]" >&2
    exit 2
fi
folder=$1
if [ $# -eq 2 ]; then
    rm -rf "$folder"
    exit 0
fi
rm -rf "$folder"
mkdir -p "$folder"
printf 'the old picture' >"$folder/theirs.bmp"
printf 'the old picture' >"$folder/theirs-read-only.bmp"
chmod 666 "$folder/theirs.bmp"
chmod 644 "$folder/theirs-read-only.bmp"
chmod 1777 "$folder"
