# Shared by the packaging tests (POSIX sh), sourced after their arguments are
# read: a scratch directory, a record of failed checks that every check
# reaches (subshells included), and the exit statuses CTest reads.

# skip REASON: ends the test as skipped (CTest SKIP_RETURN_CODE 77).
skip() {
  echo "SKIP: $*"
  exit 77
}

# $tmp: a scratch directory, removed on exit after the test's own
# on_exit, which a test may define to undo what it changed.
tmp=$(mktemp -d)
on_exit() { :; }
trap 'on_exit; rm -rf "$tmp"' EXIT
: >"$tmp/failures"

# fail TEXT: a failed check; the test goes on, and ends failed.
fail() { echo "FAIL: $*" | tee -a "$tmp/failures" >&2; }

# failed: whether a check has failed so far.
failed() { [ -s "$tmp/failures" ]; }

# passed TEXT: ends the test, failed if a check failed, else with TEXT.
passed() {
  if failed; then exit 1; fi
  echo "$*"
  exit 0
}

# build_deb BUILD_DIR DIR: cpack's .deb of BUILD_DIR, in DIR; sets deb to
# its path. Ends the test if there is no single package.
build_deb() {
  if ! cpack -G DEB --config "$1/CPackConfig.cmake" -B "$2" >"$2.log" 2>&1; then
    cat "$2.log" >&2
    echo "FAIL: cpack -G DEB failed for $1" >&2
    exit 1
  fi
  set -- "$2"/*.deb
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: cpack wrote no single .deb: $*" >&2
    exit 1
  fi
  deb=$1
}
