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

# build_package GENERATOR BUILD_DIR DIR: cpack's package of BUILD_DIR made
# by GENERATOR (DEB, RPM), in DIR; sets package to its path. Ends the test if
# there is no single package.
build_package() {
  ext=$(echo "$1" | tr 'A-Z' 'a-z')
  if ! cpack -G "$1" --config "$2/CPackConfig.cmake" -B "$3" >"$3.log" 2>&1; then
    cat "$3.log" >&2
    echo "FAIL: cpack -G $1 failed for $2" >&2
    exit 1
  fi
  set -- "$3"/*."$ext"
  if [ $# -ne 1 ] || [ ! -f "$1" ]; then
    echo "FAIL: cpack wrote no single .$ext: $*" >&2
    exit 1
  fi
  package=$1
}

# build_deb BUILD_DIR DIR: build_package DEB; sets deb to its path.
build_deb() {
  build_package DEB "$1" "$2"
  deb=$package
}

# unfilled: for the text on standard input (a package's description), says
# what shows it was not filled into lines as written: a line longer than 79
# characters (what rpmlint takes), or a line that the next line's first word
# would fit on while a longer line exists elsewhere in the text.
unfilled() {
  awk '
    length($0) > longest { longest = length($0) }
    prev != "" && $0 != "" && (shortest == "" || length(prev) + 1 + length($1) < shortest) {
      shortest = length(prev) + 1 + length($1)
      short = prev
    }
    { prev = $0 }
    END {
      if (longest > 79) print "a line of " longest " characters"
      else if (shortest != "" && shortest <= longest) print "\"" short "\" leaves room for the next line'"'"'s first word"
    }'
}

# page_names_files ROOT: the manual page installed under ROOT names, in
# FILES, the path of every completion script installed beside it and the
# examples' directory.
page_names_files() {
  gzip -dc "$1/usr/share/man/man1/tov_privileged_cmd.1.gz" | sed 's/\\-/-/g' >"$tmp/page.txt" ||
    fail "no manual page under $1"
  (
    cd "$1" || exit 1
    find usr/share/bash-completion usr/share/zsh usr/share/fish -type f 2>/dev/null
    find usr/share/doc -type d -name examples 2>/dev/null
  ) >"$tmp/named"
  [ "$(wc -l <"$tmp/named")" -ge 4 ] || fail "no completion scripts or examples under $1: $(cat "$tmp/named")"
  while read -r path; do
    grep -qF "/$path" "$tmp/page.txt" || fail "the manual page does not name /$path"
  done <"$tmp/named"
}
