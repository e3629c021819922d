#!/bin/sh
# Stands in for the tool in the completion script tests, under the tool's
# names on PATH. It records each call in $STANDIN_LOG, one line per call:
# the name it was called by and its arguments, each in brackets. It prints
# $STANDIN_CANDIDATES (lines) and then ":$STANDIN_DIRECTIVE", or no directive
# line when STANDIN_DIRECTIVE is "none". A line on standard error stands for
# the tool's report there, which the scripts must not show.
if [ -n "${STANDIN_LOG-}" ]; then
  {
    printf '[%s]' "${0##*/}"
    for arg in "$@"; do printf ' [%s]' "$arg"; done
    printf '\n'
  } >>"$STANDIN_LOG"
fi
echo "Completion ended with directive: stand-in" >&2
if [ -n "${STANDIN_CANDIDATES-}" ]; then
  printf '%s\n' "$STANDIN_CANDIDATES"
fi
if [ "${STANDIN_DIRECTIVE-0}" != none ]; then
  printf ':%s\n' "${STANDIN_DIRECTIVE-0}"
fi
