#!/bin/sh
# Runs every fuzz target for a bounded time and fails if any of them finds a
# crash, a sanitizer report, a broken property, a hang or a leak.
#
#   sh fuzz/run_bounded.sh BUILD_DIR SECONDS
#
# BUILD_DIR is a clang build with -DTOV_FUZZ=ON; when it holds no build yet
# it is configured here with clang-14 (override with CC and CXX). New inputs
# go to BUILD_DIR/fuzz-corpus/TARGET, reproducers of failures to
# BUILD_DIR/fuzz-artifacts/. The committed seed corpora are only read.
set -eu

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 2
fi
build=$1
seconds=$2
case $seconds in
  '' | *[!0-9]*) echo "$0: SECONDS must be a whole number: $seconds" >&2; exit 2 ;;
esac
fuzz_dir=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$fuzz_dir")
targets="cli_fuzz quote_fuzz jsonlog_fuzz setrawpub_fuzz verify_fuzz"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=${CC:-clang-14} CXX=${CXX:-clang++-14} cmake -S "$source_dir" -B "$build" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOV_FUZZ=ON -DTOV_STATIC_PIE=OFF -DBUILD_TESTING=OFF
fi
# shellcheck disable=SC2086 # one word per target
cmake --build "$build" -j "$(nproc)" --target $targets

mkdir -p "$build/fuzz-artifacts"
failed=""
for target in $targets; do
  corpus="$build/fuzz-corpus/$target"
  mkdir -p "$corpus"
  # Inputs no longer than the target needs: a longer one finds nothing new
  # here and only slows the run.
  case $target in
    cli_fuzz) max_len=512 ;;
    quote_fuzz) max_len=256 ;;
    jsonlog_fuzz) max_len=512 ;;
    setrawpub_fuzz) max_len=2048 ;;
    verify_fuzz) max_len=640 ;;
  esac
  set -- -max_total_time="$seconds" -max_len="$max_len" -timeout=25 -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$build/fuzz-artifacts/$target-"
  if [ -f "$fuzz_dir/$target.dict" ]; then
    set -- "$@" -dict="$fuzz_dir/$target.dict"
  fi
  echo "== $target: $seconds s"
  if "$build/fuzz/$target" "$@" "$corpus" "$fuzz_dir/corpus/$target" >"$build/fuzz-$target.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added)' \
      "$build/fuzz-$target.log" || true
  else
    echo "== $target FAILED; its log follows" >&2
    tail -n 60 "$build/fuzz-$target.log" >&2
    failed="$failed $target"
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing failed:$failed (reproducers in $build/fuzz-artifacts)" >&2
  exit 1
fi
echo "fuzzing passed: $targets"
