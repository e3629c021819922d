#!/bin/sh
# The time a package carries when cpack runs (source_date_epoch.cmake): the
# caller's SOURCE_DATE_EPOCH; else the last commit of the source tree's own
# git repository; else, for a tree without one, a fixed time and a warning,
# also for a tree unpacked inside some other checkout.
#   source_date_test.sh SCRIPT
set -eu
script=$1
. "$(dirname "$0")/testlib.sh"
command -v git >/dev/null 2>&1 || skip "needs git"

# run DIR [VAR=VALUE...]: the script's report for source tree DIR.
run() {
  dir=$1
  shift
  env -u SOURCE_DATE_EPOCH "$@" cmake -DCPACK_TOV_SOURCE_DIR="$dir" \
    -DCPACK_TOV_FALLBACK_SOURCE_DATE_EPOCH=0 -P "$script" >"$tmp/out" 2>&1 ||
    fail "the script failed for $dir: $(cat "$tmp/out")"
}
# expect TEXT CASE: the report holds TEXT.
expect() {
  tr '\n' ' ' <"$tmp/out" | tr -s ' ' | grep -qF -- "$1" || fail "$2: want '$1' in: $(cat "$tmp/out")"
}

# A repository with one commit at a known time, and inside it a directory
# that stands for an unpacked source archive.
repo=$tmp/repo
mkdir -p "$repo/unpacked"
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1
git -C "$repo" init -q
: >"$repo/file"
git -C "$repo" add file
GIT_COMMITTER_DATE='@1600000000 +0000' GIT_AUTHOR_DATE='@1500000000 +0000' \
  git -C "$repo" -c user.name=t -c user.email=t@localhost commit -q -m one
mkdir "$tmp/plain"

run "$repo"
expect "SOURCE_DATE_EPOCH=1600000000 (the last commit" "a git checkout (committer time)"
run "$repo" SOURCE_DATE_EPOCH=1234
expect "SOURCE_DATE_EPOCH=1234 (given)" "a given time"
run "$repo" SOURCE_DATE_EPOCH=
expect "SOURCE_DATE_EPOCH=1600000000 (the last commit" "an empty SOURCE_DATE_EPOCH"
run "$tmp/plain"
expect "SOURCE_DATE_EPOCH=0" "a tree without git"
expect "Set SOURCE_DATE_EPOCH" "a tree without git (warning)"
run "$repo/unpacked"
expect "SOURCE_DATE_EPOCH=0" "a tree inside another checkout"

passed "package time stamps: ok"
