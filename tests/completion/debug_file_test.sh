#!/usr/bin/env bash
# BASH_COMP_DEBUG_FILE is opened with the rights of the user who started the
# tool, not with the tool's root rights: a set-user-id root copy, run by
# nobody, must leave a file that only root may write untouched (its report
# still reaching standard error), and must create a file in a directory that
# nobody may write as nobody's own.
#   debug_file_test.sh TOOL
source "$(dirname -- "$0")/testlib.sh"
(( EUID == 0 )) || skip "needs root to make a set-user-id root copy"
command -v setpriv >/dev/null || skip "setpriv (util-linux) is not installed"

# A directory that nobody can search but not write, holding the copy.
dir=$(mktemp -d -p /tmp) || exit 2
trap 'rm -rf -- "$scratch" "$dir"' EXIT
chmod 0755 "$dir"
cp "$1" "$dir/tov_privileged_cmd"
chown root:root "$dir/tov_privileged_cmd"
chmod 4755 "$dir/tov_privileged_cmd"
mkdir "$dir/open"
chown 65534:65534 "$dir/open"

reason="[Debug] [Error] Subcommand 'stat' does not support flag 'bogus'"

# as_nobody DEBUG-FILE: the completion request that fails with $reason, run by
# nobody. Sets out, err, status.
as_nobody() {
    out=$(cd / && umask 022 && BASH_COMP_DEBUG_FILE=$1 \
        setpriv --reuid=65534 --regid=65534 --clear-groups \
        "$dir/tov_privileged_cmd" __complete files stat --bogus= 2>"$scratch/err")
    status=$?
    err=$(<"$scratch/err")
}

# The request as root runs: the copy really is set-user-id root for nobody.
as_nobody ""
check "request status" 0 "$status"
check "request output" ":0" "$out"
check_match "reason on standard error" "^$(sed 's/[][]/\\&/g' <<<"$reason")\$" "$err"

# A file only root may write stays as it was.
printf 'root only\n' >"$dir/secret"
chmod 0600 "$dir/secret"
as_nobody "$dir/secret"
check "root-only file: status" 0 "$status"
check "root-only file: content" "root only" "$(<"$dir/secret")"
check "root-only file: owner and mode" "0:0 600" "$(stat -c '%u:%g %a' "$dir/secret")"
check_match "root-only file: reason still on standard error" \
    "^$(sed 's/[][]/\\&/g' <<<"$reason")\$" "$err"

# In a directory nobody may write, the file is created as nobody's.
as_nobody "$dir/open/debug"
check "nobody's file: status" 0 "$status"
check "nobody's file: content" "$reason" "$(cat "$dir/open/debug" 2>&1)"
check "nobody's file: owner and mode" "65534:65534 644" "$(stat -c '%u:%g %a' "$dir/open/debug" 2>&1)"

finish
