#!/bin/bash
# Measures tov_privileged_cmd against the least a program could do for the
# same work, side by side in one run, and prints the ratios with their
# targets. Runs as root on Debian; installs what it needs.
#
#   bench/run.sh [-q] [-r RUNS] [-n ROUNDS] [-s MIB] [-d DIR] [-L]
#
# Timings come from hyperfine (-N: no shell in between), peak memory from
# /usr/bin/time -v, the digest baseline from openssl. See bench/README.md.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
dir="$repo/build-bench"
runs=100
rounds=10
big_mib=1024
quick=false
linking=true

usage() {
  cat >&2 <<USAGE
usage: ${0##*/} [-q] [-r RUNS] [-n ROUNDS] [-s MIB] [-d DIR] [-L]

  -q         quick run: 3 rounds of 50 runs, a 64 MiB script, no linking comparison
  -r RUNS    runs per command and round for the fast commands (default $runs)
  -n ROUNDS  rounds (default $rounds); each round times every pair once, so
             that a burst of load elsewhere hits one round, not one side
  -s MIB     size of the big helper script in MiB (default $big_mib)
  -d DIR     where builds and data go (default $dir); needs about
             2.5 times the big script's size
  -L         skip the linking comparison (static-PIE vs dynamic build)
USAGE
  exit 2
}

set_runs='' set_rounds='' set_size=''
while getopts qr:n:s:d:L opt; do
  case $opt in
    q) quick=true ;;
    r) set_runs=$OPTARG ;;
    n) set_rounds=$OPTARG ;;
    s) set_size=$OPTARG ;;
    d) dir=$OPTARG ;;
    L) linking=false ;;
    *) usage ;;
  esac
done
shift $((OPTIND - 1))
[ $# -eq 0 ] || usage
if $quick; then
  runs=50 rounds=3 big_mib=64 linking=false
fi
runs=${set_runs:-$runs}
rounds=${set_rounds:-$rounds}
big_mib=${set_size:-$big_mib}

die() { echo "${0##*/}: $*" >&2; exit 1; }
say() { echo "== $*" >&2; }

[ "$(id -u)" -eq 0 ] || die "run as root: the tool makes its ids 0 before every command"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
log="$dir/build.log"
: >"$log"
# Build output goes to the log; it is shown only when a step fails.
quietly() { "$@" >>"$log" 2>&1 || { tail -40 "$log" >&2; die "failed: $*"; }; }

# --- what the benchmark needs ------------------------------------------------
need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v openssl >/dev/null || need+=(openssl)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v cc >/dev/null || need+=(gcc)
[ -f /usr/include/nettle/sha2.h ] || need+=(nettle-dev)
[ -f /usr/include/x86_64-linux-gnu/gmp.h ] || [ -f /usr/include/gmp.h ] || need+=(libgmp-dev)
if [ ${#need[@]} -gt 0 ]; then
  say "installing ${need[*]}"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi
# -N (no intermediate shell) came with hyperfine 1.13.
hyperfine -N --runs 2 true >/dev/null 2>&1 || die "hyperfine 1.13 or later is needed (-N)"

# --- helper scripts, key and signatures --------------------------------------
sizes=(1 64)
[ "$big_mib" -gt 64 ] && sizes+=("$big_mib")
[ "$big_mib" -lt 64 ] && sizes=(1 "$big_mib")
big=${sizes[${#sizes[@]}-1]}
keys="$dir/keys"
mkdir -p "$keys"
if [ ! -f "$keys/private.pem" ]; then
  say "generating a 4096-bit RSA key"
  (umask 077 && openssl genpkey -quiet -algorithm RSA -pkeyopt rsa_keygen_bits:4096 \
    -out "$keys/private.pem")
fi
for mib in "${sizes[@]}"; do
  script="$dir/work-$mib/velmora/tools/tov_helper"
  if [ ! -f "$script" ] || [ "$(stat -c %s "$script")" -ne $((mib * 1048576)) ]; then
    say "writing a $mib MiB helper script"
    mkdir -p "${script%/*}"
    # yes ends on SIGPIPE: kept out of the pipeline's status.
    head -c $((mib * 1048576)) \
      < <(echo '# tov helper stand-in for the digest benchmark'; yes '# padding') >"$script"
    rm -f "$keys/sign-$mib.hex"
  fi
  if [ ! -f "$keys/sign-$mib.hex" ]; then
    say "signing the $mib MiB helper script"
    quietly sh "$repo/tools/sign_helper.sh" "$keys/private.pem" "$script" \
      "$keys/sign-$mib.hex" "$keys/public.pem"
  fi
done

# The same 1 MiB script with 200 files beside it, in ten packages (modules
# and compiled modules), all root's: the staging walk checks every one.
tree="$dir/tree-1"
if [ ! -f "$tree/velmora/tools/tov_helper" ]; then
  say "writing 200 files beside a copy of the 1 MiB script"
  for p in 0 1 2 3 4 5 6 7 8 9; do
    pkg="$tree/velmora/tools/package$p"
    mkdir -p "$pkg/__pycache__"
    for m in 0 1 2 3 4 5 6 7 8 9; do
      [ "$m" -eq 0 ] && echo >"$pkg/__init__.py" || echo "VALUE = $m" >"$pkg/module$m.py"
      echo >"$pkg/__pycache__/module$m.cpython-311.pyc"
    done
  done
  cp "$dir/work-1/velmora/tools/tov_helper" "$tree/velmora/tools/"
fi

# --- the tool: one release build, one copy per signed script -----------------
# Only the settings unit differs between the copies, so each reconfigure
# rebuilds two small files and relinks.
bin="$dir/bin"
mkdir -p "$bin"
build="$dir/tool"
jobs=$(nproc)
for mib in "${sizes[@]}"; do
  say "building the release tool for the $mib MiB script"
  quietly cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTOV_TRUSTED_PATH="$bin" -DTOV_HELPER_SIGN_HEX_FILE="$keys/sign-$mib.hex" \
    -DTOV_PUBLIC_KEY_FILE="$keys/public.pem"
  quietly cmake --build "$build" -j "$jobs" --target tov_privileged_cmd
  cp "$build/tov_privileged_cmd" "$dir/tov-$mib"
done
tool="$dir/tov-$big"
sh "$repo/tools/check_hardening.sh" "$tool" >&2

# --- stand-ins, the launcher and the floor -----------------------------------
# Static, so that neither side pays a dynamic loader for the program started:
# what is left is the launch itself.
say "building the stand-in, the launcher and the floor"
quietly cc -O2 -static -o "$bin/sudo" "$repo/bench/standin.c"
cp "$bin/sudo" "$bin/python"
launcher="$dir/launcher"
quietly cc -O2 -static -o "$launcher" "$repo/bench/launcher.c"
# The floor is linked as the tool is, packed relocations included when the
# build found them usable.
floor="$dir/floor"
floor_link=(-static-pie '-Wl,-z,relro' '-Wl,-z,now')
grep -q '^TOV_HAVE_STATIC_RELR:INTERNAL=1' "$build/CMakeCache.txt" 2>/dev/null &&
  floor_link+=('-Wl,-z,pack-relative-relocs')
quietly cc -O2 -fPIE "${floor_link[@]}" -o "$floor" "$repo/bench/floor.c" \
  "$(cc -print-file-name=libnettle.a)" "$(cc -print-file-name=libgmp.a)"

# Every measured command must do its work: a failing one measures nothing.
check() { "$@" >/dev/null 2>&1 || die "does not succeed: ${*:1:6}"; }
check "$tool" vsish
check "$launcher" "$bin/sudo" sudo vsish -e get /hardware/firmwareType
check "$floor"
for mib in "${sizes[@]}"; do check "$dir/tov-$mib" tov_helper --workdir "$dir/work-$mib"; done
check "$dir/tov-1" tov_helper --workdir "$tree"

# --- timing ------------------------------------------------------------------
results="$dir/results"
rm -rf "$results"
mkdir -p "$results"
rows="$results/rows"
: >"$rows"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

# median of the numbers on standard input
median() { sort -g | awk '{v[NR]=$1} END {if (NR==0) exit 1; if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
# column N of line L of every CSV of a pair, one per line
column() { local f; for f in "$results/$1".*.csv; do awk -F, -v l="$2" -v c="$3" 'NR==l {print $c}' "$f"; done; }

# pair NAME TARGET RUNS WARMUP TOOL_COMMAND BASELINE_COMMAND
# Times the two commands with hyperfine once per round. Records the median
# time of each (median of the rounds' medians), the ratio (median of the
# rounds' ratios, with the lowest and highest as the noise seen) and the
# ratio of the fastest runs, which is what a quiet machine would show.
pair() {
  local name=$1 target=$2 n=$3 warm=$4 a=$5 b=$6 r
  say "timing: $name"
  for ((r = 1; r <= rounds; r++)); do
    hyperfine -N --style none --warmup "$warm" --runs "$n" \
      --export-csv "$results/$name.$r.csv" "$a" "$b" >/dev/null 2>&1 ||
      die "hyperfine failed on $name"
  done
  # CSV: command,mean,stddev,median,user,system,min,max (seconds)
  local ta tb ratios fast cpu
  ta=$(column "$name" 2 4 | median)
  tb=$(column "$name" 3 4 | median)
  ratios=$(for f in "$results/$name".*.csv; do
    awk -F, 'NR==2 {a=$4} NR==3 {b=$4} END {printf "%.3f\n", a/b}' "$f"; done | sort -g)
  fast=$(awk -v a="$(column "$name" 2 7 | sort -g | head -1)" \
    -v b="$(column "$name" 3 7 | sort -g | head -1)" 'BEGIN {printf "%.3f", a/b}')
  # CPU time (user + system, the child's included) is less disturbed than
  # wall time by other work on the machine.
  cpu=$(for f in "$results/$name".*.csv; do
    awk -F, 'NR==2 {a=$5+$6} NR==3 {b=$5+$6} END {printf "%.3f\n", a/b}' "$f"; done | median)
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$name" "$ta" "$tb" "$(echo "$ratios" | median)" \
    "$(echo "$ratios" | head -1)" "$(echo "$ratios" | tail -1)" "$fast" "$cpu" "$target" >>"$rows"
}

words() { local i; for ((i = 0; i < $1; i++)); do printf ' a'; done; }

slow=$(( runs / 4 > 5 ? runs / 4 : 5 ))
digest_runs=$(( big >= 512 ? 3 : 10 ))
pair launch 1.10 "$runs" 20 "$tool vsish" \
  "$launcher $bin/sudo sudo vsish -e get /hardware/firmwareType"
pair startup 1.15 "$runs" 20 "$tool --help" "/bin/true"
pair floor - "$runs" 20 "$floor" "/bin/true"
for n in 1 1000 20000; do
  r=$runs
  [ "$n" -eq 20000 ] && r=$slow
  pair "args-$n" - "$r" 5 "$tool impitool --$(words "$n")" \
    "$launcher $bin/sudo sudo /usr/bin/ipmitool$(words "$n")"
done
pair complete-root - "$runs" 20 "$tool __complete ''" "$tool --help"
pair complete-leaf - "$runs" 20 "$tool __complete getmac -" "$tool --help"
pair walk-200 - "$runs" 20 "$dir/tov-1 tov_helper --workdir $tree" \
  "$dir/tov-1 tov_helper --workdir $dir/work-1"
pair "digest-$big" 1.05 "$digest_runs" 1 "$tool tov_helper --workdir $dir/work-$big" \
  "openssl dgst -sha256 $dir/work-$big/velmora/tools/tov_helper"

# --- memory ------------------------------------------------------------------
# Peak resident set size in KiB, the highest of three runs.
peak() {
  local i kib max=0
  for i in 1 2 3; do
    kib=$(/usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F: '/Maximum resident set size/ {print $2+0}')
    [ "$kib" -gt "$max" ] && max=$kib
  done
  echo "$max"
}
say "measuring peak memory"
mem="$results/memory"
: >"$mem"
{
  printf 'help\t%s\n' "$(peak "$tool" --help)"
  printf 'vsish\t%s\n' "$(peak "$tool" vsish)"
  printf 'true\t%s\n' "$(peak /bin/true)"
  printf 'launcher\t%s\n' "$(peak "$launcher" "$bin/sudo" sudo vsish -e get /hardware/firmwareType)"
  printf 'floor\t%s\n' "$(peak "$floor")"
  for mib in "${sizes[@]}"; do
    printf 'verify-%s\t%s\n' "$mib" "$(peak "$dir/tov-$mib" tov_helper --workdir "$dir/work-$mib")"
  done
} >>"$mem"

# --- linking: the same tool linked dynamically -------------------------------
if $linking; then
  say "building the tool linked dynamically"
  quietly cmake -S "$repo" -B "$dir/dynamic" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DTOV_STATIC_PIE=OFF -DTOV_TRUSTED_PATH="$bin" \
    -DTOV_HELPER_SIGN_HEX_FILE="$keys/sign-$big.hex" -DTOV_PUBLIC_KEY_FILE="$keys/public.pem"
  quietly cmake --build "$dir/dynamic" -j "$jobs" --target tov_privileged_cmd
  dyn="$dir/dynamic/tov_privileged_cmd"
  check "$dyn" vsish
  pair link-help - "$runs" 20 "$tool --help" "$dyn --help"
  pair link-vsish - "$runs" 20 "$tool vsish" "$dyn vsish"
  {
    printf 'dynamic-help\t%s\n' "$(peak "$dyn" --help)"
    printf 'dynamic-vsish\t%s\n' "$(peak "$dyn" vsish)"
  } >>"$mem"
fi

# --- audit: the same tool built without the system log records ---------------
# Measures the host as it is: with a system logger at /dev/log the records
# are delivered (two per vsish); without one, only the failed connect is left.
say "building the tool without the audit records"
quietly cmake -S "$repo" -B "$dir/noaudit" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DTOV_AUDIT_LOG=OFF -DTOV_TRUSTED_PATH="$bin" \
  -DTOV_HELPER_SIGN_HEX_FILE="$keys/sign-$big.hex" -DTOV_PUBLIC_KEY_FILE="$keys/public.pem"
quietly cmake --build "$dir/noaudit" -j "$jobs" --target tov_privileged_cmd
check "$dir/noaudit/tov_privileged_cmd" vsish
audit_host=$([ -S /dev/log ] && echo "logger" || echo "no logger")
pair audit 1.05 "$runs" 20 "$tool vsish" "$dir/noaudit/tov_privileged_cmd vsish"
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

# --- report ------------------------------------------------------------------
memof() { awk -F'\t' -v k="$1" '$1==k {print $2}' "$mem"; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t) ? "met" : "MISSED"}'; }
ms() { awk -v x="$1" 'BEGIN {printf "%.3f", x * 1000}'; }
f3() { awk -v x="$1" 'BEGIN {printf "%.3f", x}'; }
label() {
  case $1 in
    launch) echo "vsish vs launcher, same argv" ;;
    startup) echo "--help vs /bin/true" ;;
    floor) echo "(floor) no-op + Nettle/GMP vs /bin/true" ;;
    args-*) echo "impitool, ${1#args-} words, vs launcher" ;;
    complete-root) echo "__complete '' vs --help" ;;
    complete-leaf) echo "__complete getmac - vs --help" ;;
    walk-200) echo "tov_helper 1 MiB, 200 files beside vs none" ;;
    digest-*) echo "tov_helper ${1#digest-} MiB vs openssl dgst" ;;
    link-help) echo "--help: static-PIE vs dynamic" ;;
    link-vsish) echo "vsish: static-PIE vs dynamic" ;;
    audit) echo "vsish: audit records vs none ($audit_host)" ;;
  esac
}

echo
echo "tov_privileged_cmd benchmark, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) CPUs, kernel $(uname -r)"
echo "load average before: $load_before, after: $load_after"
echo "rounds: $rounds; runs per round: $runs (20000 words: $slow, digest: $digest_runs)"
echo "times: median, ms. ratio: tool / baseline, median of the rounds [lowest-highest];"
echo "fastest: ratio of the fastest runs of each side; cpu: ratio of user+system time (median of rounds)"
echo
printf '%-14s %-40s %9s %9s %6s %-13s %7s %6s %7s %s\n' \
  benchmark "tool vs baseline" tool baseline ratio "[rounds]" fastest cpu target ""
while IFS=$'\t' read -r name ta tb ratio lo hi fast cpu target; do
  goal=- mark=
  # Waiting for a busy CPU adds the same time to both sides and pulls a wall
  # ratio towards 1; CPU time does not wait. A target is met only when both
  # ratios meet it.
  if [ "$target" != - ]; then
    goal="<=$target"
    mark=$(verdict "$(awk -v a="$ratio" -v b="$cpu" 'BEGIN {print (a > b) ? a : b}')" "$target")
  fi
  awk -v lo="$lo" -v hi="$hi" 'BEGIN {exit !(hi > 1.25 * lo)}' && mark="$mark (noisy: rerun with more rounds)"
  printf '%-14s %-40s %9s %9s %6s %-13s %7s %6s %7s %s\n' "$name" "$(label "$name")" \
    "$(ms "$ta")" "$(ms "$tb")" "$(f3 "$ratio")" "[$(f3 "$lo")-$(f3 "$hi")]" "$(f3 "$fast")" \
    "$(f3 "$cpu")" "$goal" "$mark"
done <"$rows"

echo
echo "peak resident set size, KiB (/usr/bin/time -v, highest of 3 runs)"
memrow() { # KEY LABEL LIMIT
  local v goal=- mark=
  v=$(memof "$1")
  if [ "$3" != - ]; then goal="<=$3" mark=$(verdict "$v" "$3"); fi
  printf '  %-44s %8s %8s %s\n' "$2" "$v" "$goal" "$mark"
}
memrow help "tov_privileged_cmd --help" 2560
memrow vsish "tov_privileged_cmd vsish" 2560
memrow true "/bin/true" -
memrow launcher "launcher, vsish argv" -
memrow floor "(floor) no-op + Nettle/GMP, static-PIE" -
for mib in "${sizes[@]}"; do
  limit=-
  [ "$mib" = "$big" ] && limit=4096
  memrow "verify-$mib" "tov_helper verifying $mib MiB" "$limit"
done
growth=$(( $(memof "verify-$big") - $(memof verify-1) ))
printf '  %-44s %8s %8s %s\n' "growth from 1 MiB to $big MiB" "$growth" "<=128" "$(verdict "$growth" 128)"
if $linking; then
  memrow dynamic-help "dynamic build --help" -
  memrow dynamic-vsish "dynamic build vsish" -
fi
echo
echo "hyperfine CSVs: $results"
