#!/bin/sh
# Reads the hardening of a built binary off its ELF headers, notes and
# symbols, and fails naming every property that is missing. A static binary
# carries the C library's own checked functions whatever our flags were, so
# the stack protector and FORTIFY are read off the project's archives when
# given: their code must call __stack_chk_fail and the __*_chk functions.
#   check_hardening.sh BINARY [--cf-protection] [--map LINK_MAP] [ARCHIVE...]
# --cf-protection: the ARCHIVEs were compiled with -fcf-protection, so each
# of their objects must carry the x86 IBT and SHSTK property. The binary
# carries it only when every object linked into it does (the linker keeps
# what all of them have); when it does not, the check says so without
# failing, and with the linker's map (ld -Map) it names the linked objects
# that lack it: a toolchain's or a library's, beyond our flags.
set -u
bin=${1:?usage: check_hardening.sh BINARY [--cf-protection] [--map LINK_MAP] [ARCHIVE...]}
shift
cf_protection=""
map=""
while [ $# -gt 0 ]; do
  case $1 in
    --cf-protection) cf_protection=yes ;;
    --map) map=${2:?--map needs a file}; shift ;;
    *) break ;;
  esac
  shift
done
missing=""
need() { missing="$missing $1"; }

headers=$(readelf -W -h -l -d "$bin") || { echo "cannot read $bin" >&2; exit 1; }
if [ $# -gt 0 ]; then
  symbols=$(nm "$@" 2>/dev/null | grep ' U ')
else
  symbols=$(readelf -W -s "$bin")
fi

echo "$headers" | grep -q 'Type:[[:space:]]*DYN' || need PIE
echo "$headers" | grep -q 'FLAGS_1.*PIE' || need PIE-flag
echo "$headers" | grep -q 'GNU_RELRO' || need RELRO
echo "$headers" | grep -Eq 'BIND_NOW|FLAGS_1.*NOW' || need BIND_NOW
echo "$headers" | grep -E 'GNU_STACK' | grep -q 'RW ' || need NX
echo "$headers" | grep -E 'GNU_STACK' | grep -q 'RWE' && need NX
echo "$headers" | grep -Eq '\((RPATH|RUNPATH)\)' && need no-RPATH/RUNPATH
echo "$symbols" | grep -q '__stack_chk_fail' || need stack-protector
echo "$symbols" | grep -Eq '__[a-z_]+_chk' || need FORTIFY

# unmarked FILE...: for each object and archive member given (an archive
# stands for all its members), "FILE" or "ARCHIVE(MEMBER)" when it lacks the
# IBT and SHSTK property, one per line.
unmarked() {
  for file in "$@"; do
    readelf -n "$file" 2>/dev/null | awk -v file="$file" '
      function done_with() { if (name != "" && !marked) print name }
      /^File: / { done_with(); name = substr($0, 7); marked = 0; next }
      /x86 feature:.*IBT.*SHSTK|x86 feature:.*SHSTK.*IBT/ { marked = 1 }
      END { if (name == "") name = file; done_with() }'
  done
}

if [ -n "$cf_protection" ] && [ $# -gt 0 ]; then
  ours=$(unmarked "$@")
  if [ -n "$ours" ]; then
    echo "built without the IBT/SHSTK property:" >&2
    echo "$ours" | sed 's/^/  /' >&2
    need cf-protection
  fi
fi

if [ -n "$missing" ]; then
  echo "$bin lacks:$missing" >&2
  exit 1
fi
have="PIE, full RELRO (BIND_NOW), NX, stack protector, FORTIFY, no RPATH/RUNPATH"
if readelf -n "$bin" 2>/dev/null | grep -Eq 'x86 feature:.*IBT.*SHSTK|x86 feature:.*SHSTK.*IBT'; then
  echo "$bin: $have, IBT and SHSTK (-fcf-protection)"
  exit 0
fi
echo "$bin: $have"
if [ -n "$cf_protection" ]; then
  echo "$bin: no IBT/SHSTK marking: our objects carry it (-fcf-protection), and the linker drops it"
  echo "  because an object linked beside them does not."
fi
[ -n "$map" ] || exit 0
[ -r "$map" ] || { echo "  (no link map $map to name them)"; exit 0; }
# The objects the link loaded (LOAD lines) and the archive members it took
# (the map's first section): "ARCHIVE(MEMBER)" or "OBJECT", one per line.
linked=$(mktemp)
trap 'rm -f "$linked"' EXIT
awk '
  /^Archive member included/ { members = 1; next }
  /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { members = 0 }
  members && /^[^ \t]/ && $1 ~ /\.a\(.*\)$/ { print $1; next }
  /^LOAD / && $2 !~ /\.a$/ && $2 !~ /\.so(\.[0-9]+)*$/ { print $2 }' "$map" | sort -u >"$linked"
archives=$(sed -n 's/^\(.*\.a\)(.*)$/\1/p' "$linked" | sort -u)
objects=$(grep -v '\.a(.*)$' "$linked")
# shellcheck disable=SC2086 # one word per file
lacking=$( (unmarked $objects; unmarked $archives) | sort -u | grep -Fxf "$linked")
echo "  Linked objects without it ($(echo "$lacking" | grep -c .) of $(grep -c . "$linked")):"
echo "$lacking" | sed -n 's/^\(.*\.a\)(.*)$/\1/p' | sort | uniq -c |
  awk '{ print "    " $2 ": " $1 " members" }'
echo "$lacking" | grep -v '\.a(.*)$' | sed 's/^/    /'
exit 0
