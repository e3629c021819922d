#!/bin/sh
# The manual page renders without a single groff warning, and documents
# exactly the commands that the tool's own help lists, each with its
# description and every flag its help shows; the search path it states is
# the build's; its administrator's sections are there, and every everyday
# example parses as written.
#   manpage_test.sh TOOL GEN_MANPAGE PAGE TRUSTED_PATH
# TOOL is the build's copy, not set-user-id; only its help is asked for.
set -eu
tool=$1
gen=$2
page=$3
trusted=$4
. "$(dirname "$0")/testlib.sh"
command -v groff >/dev/null 2>&1 || skip "groff is not installed (Debian package groff-base)"

groff -ww -z -man "$page" 2>"$tmp/warnings" || fail "groff failed on $page"
if [ -s "$tmp/warnings" ]; then
  cat "$tmp/warnings" >&2
  fail "groff warns about $page"
fi

# Plain text, lines wide enough that no name or flag is broken.
groff -man -Tascii -rLL=250n -P-c -P-b -P-u "$page" >"$tmp/page.txt" 2>/dev/null

# walk WORDS: the help of the command the words name, then of its children.
# Records each path in paths, and its described flags in flags.PATH.
walk() (
  words=$1
  # shellcheck disable=SC2086 # the words are command names
  if ! "$tool" $words --help >"$tmp/help" 2>&1; then
    fail "'$words --help' failed"
    return
  fi
  echo "$words" >>"$tmp/paths"
  sed -n '/^\(Global \)\{0,1\}Flags:$/,/^$/p' "$tmp/help" |
    sed -n 's/^ *\(-[^ ,], \)\{0,1\}--\([A-Za-z0-9_-]*\).*/\2/p' |
    grep -vx help >"$tmp/flags.$words" || true
  sed -n '/./{p;q;}' "$tmp/help" >"$tmp/desc.$words"
  for child in $(sed -n '/^Available Commands:$/,/^$/p' "$tmp/help" | sed '1d;/^$/d' | awk '{print $1}'); do
    walk "${words:+$words }$child"
  done
)
walk ""

# The same commands as the generator documents, no more, no fewer.
sed '/^$/d' "$tmp/paths" | sort >"$tmp/help-paths"
"$gen" --list-commands | sed 's/^tov_privileged_cmd //' | sort >"$tmp/gen-paths"
if ! diff -u "$tmp/help-paths" "$tmp/gen-paths" >"$tmp/diff"; then
  cat "$tmp/diff" >&2
  fail "the page's commands differ from those help lists (- help, + page)"
fi

squeeze() { tr -s ' \t' '  '; }
while IFS= read -r words; do
  if [ -z "$words" ]; then
    # The root's flags are described under OPTIONS.
    awk '/^OPTIONS$/ {on = 1; next} on && /^[^ ]/ {exit} on' "$tmp/page.txt" >"$tmp/section"
    what="OPTIONS"
  else
    awk -v h="   tov_privileged_cmd $words" '
      $0 == h {on = 1; next}
      on && (/^[^ ]/ || /^   [^ ]/) {exit}
      on' "$tmp/page.txt" >"$tmp/section"
    what="the entry for '$words'"
    if [ ! -s "$tmp/section" ]; then
      fail "no entry for '$words'"
      continue
    fi
    desc=$(squeeze <"$tmp/desc.$words" | sed 's/^ //;s/ $//')
    squeeze <"$tmp/section" | grep -qF -- "$desc" || fail "$what lacks its description '$desc'"
  fi
  while IFS= read -r flag; do
    grep -qE -- "--$flag([^A-Za-z0-9_-]|\$)" "$tmp/section" || fail "$what lacks --$flag"
  done <"$tmp/flags.$words"
done <"$tmp/paths"

grep -qF -- "$trusted" "$tmp/page.txt" || fail "the page does not state the search path $trusted"

# The sections an administrator reads besides the commands.
for section in DEPLOYMENT SECURITY "SYSTEM LOG" DIAGNOSTICS ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" "$tmp/page.txt" || fail "the page has no section $section"
done

# Every everyday example is a command line the tool accepts as written: its
# words up to "--" (after which they are the helper script's) parse, and
# with --help added it prints help and exits 0 without running anything.
awk '/^EXAMPLES$/ {on = 1; next} on && /^[^ ]/ {exit} on' "$tmp/page.txt" |
  sed -n 's/^ *\$ tov_privileged_cmd //p' >"$tmp/examples"
[ -s "$tmp/examples" ] || fail "EXAMPLES shows no command line of the tool"
while IFS= read -r example; do
  words=${example%% -- *}
  # shellcheck disable=SC2086 # the example's own quoting applies
  eval "set -- $words --help"
  "$tool" "$@" >/dev/null 2>"$tmp/err" || fail "the example '$example' is refused: $(cat "$tmp/err")"
done <"$tmp/examples"

passed "manual page: $(wc -l <"$tmp/help-paths") commands, all documented"
