#!/bin/sh
# Runs the tree's tests as nobody, from copies in a fresh directory that
# nobody can reach wherever the build tree lies (a checkout under /root, for
# one). Run by root only; anyone else already ran them as themselves.
#   run_as_nobody.sh TREE_TEST PROGRAMS_DIR
set -eu
[ "$(id -u)" = 0 ] || exit 77
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
cp "$1" "$dir/tree_test"
cp -Rp "$2" "$dir/programs"
TREE_TEST_PROGRAMS="$dir/programs" setpriv --reuid=65534 --regid=65534 --clear-groups "$dir/tree_test"
