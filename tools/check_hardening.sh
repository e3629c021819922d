#!/bin/sh
# Reads the hardening of a built binary off its ELF headers and symbols, and
# fails naming every property that is missing. A static binary carries the C
# library's own checked functions whatever our flags were, so the stack
# protector and FORTIFY are read off the project's archives when given: their
# code must call __stack_chk_fail and the __*_chk functions.
set -u
bin=${1:?usage: check_hardening.sh BINARY [ARCHIVE...]}
shift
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

if [ -n "$missing" ]; then
  echo "$bin lacks:$missing" >&2
  exit 1
fi
echo "$bin: PIE, full RELRO (BIND_NOW), NX, stack protector, FORTIFY, no RPATH/RUNPATH"
