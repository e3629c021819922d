#!/bin/bash
# What forwarding the audit records to a collector costs a burst of runs: a
# burst of RUNS runs of the tool, 8 at a time, as nobody from a set-user-id
# copy, with a host rsyslogd forwarding authpriv over RELP to a collector
# rsyslogd, against the same burst with no logger at all (no /dev/log).
# Both run inside a mount and network namespace of this script's own (see
# tests/collector/fleet.sh), one round after the other, the order swapped
# each round. Runs as root on Debian; installs what it needs.
#
#   bench/collector.sh [-r RUNS] [-n ROUNDS] [-d DIR]
#
# Prints the time per run of each side (wall time of the burst divided by
# its runs), their ratio (the median of the rounds' ratios, with the lowest
# and highest), the ratio of the bursts' CPU time (the tool's processes, not
# the daemons'), the same with the two daemons' CPU time added, and how long
# after the burst the last record reached the collector. On a shared
# machine the CPU ratios are the steadier figures.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
dir="$repo/build-bench"
runs=1000
rounds=3
parallel=8

usage() {
  echo "usage: ${0##*/} [-r RUNS] [-n ROUNDS] [-d DIR]" >&2
  exit 2
}
inside=false
while getopts r:n:d:I opt; do
  case $opt in
    r) runs=$OPTARG ;;
    n) rounds=$OPTARG ;;
    d) dir=$OPTARG ;;
    I) inside=true ;;
    *) usage ;;
  esac
done

if ! $inside; then
  [ "$(id -u)" -eq 0 ] || { echo "${0##*/}: run as root" >&2; exit 1; }
  need=()
  [ -x /usr/sbin/rsyslogd ] || need+=(rsyslog)
  [ -n "$(find /usr/lib -name omrelp.so 2>/dev/null | head -n 1)" ] || need+=(rsyslog-relp)
  command -v ss >/dev/null || need+=(iproute2)
  command -v setpriv >/dev/null || need+=(util-linux)
  [ -x /usr/bin/time ] || need+=(time)
  command -v cmake >/dev/null || need+=(cmake g++ nettle-dev libgmp-dev)
  if [ ${#need[@]} -gt 0 ]; then
    echo "== installing ${need[*]}" >&2
    apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  fi
  mkdir -p "$dir/bin"
  dir=$(cd "$dir" && pwd)
  # The release tool with a static stand-in sudo that exits at once, as
  # bench/run.sh builds them: what is left to measure is the tool and its
  # records.
  echo "== building the release tool and the stand-in (log: $dir/collector-build.log)" >&2
  {
    cc -O2 -static -o "$dir/bin/sudo" "$repo/bench/standin.c" &&
      cmake -S "$repo" -B "$dir/collector-tool" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
        -DTOV_TRUSTED_PATH="$dir/bin" &&
      cmake --build "$dir/collector-tool" -j "$(nproc)" --target tov_privileged_cmd
  } >"$dir/collector-build.log" 2>&1 || { tail -30 "$dir/collector-build.log" >&2; exit 1; }
  fleet=$(mktemp -d "${TMPDIR:-/tmp}/tov-fleet-bench.XXXXXX")
  trap 'rmdir "$fleet"' EXIT
  echo "== $rounds rounds of $runs runs, $parallel at a time, each side" >&2
  setpriv --pdeathsig KILL unshare --mount --net -- \
    env FLEET="$fleet" TOOL="$dir/collector-tool/tov_privileged_cmd" RSYSLOGD=/usr/sbin/rsyslogd \
    bash "$0" -I -r "$runs" -n "$rounds"
  exit
fi

. "$repo/tests/collector/fleet.sh"
# Records stay in the queue's memory while the collector keeps up, as with
# the shipped example; the test's low mark would send a burst to disk.
QUEUE_HIGH=8000 QUEUE_LOW=2000
fleet_setup

# burst NAME: times one burst; appends "wall user+sys" in seconds to NAME.times.
burst() {
  /usr/bin/time -f '%e %U %S' -o "$FLEET/$1.time" bash -c \
    '. "$0/tests/collector/fleet.sh"; fleet_runs "$1" "$2" "$3"' "$repo" "$1" "$runs" "$parallel"
  awk '{printf "%s %.3f\n", $1, $2 + $3}' "$FLEET/$1.time" >>"$FLEET/${1%-*}.times"
}
forwarded() {
  fleet_start_collector
  fleet_start_host
  burst "forwarder-$1"
  start=$(date +%s.%N)
  wait_until 120 collected_at_least "forwarder-$1" $((2 * runs)) ||
    die "forwarder: $(collected "forwarder-$1") of $((2 * runs)) records arrived"
  awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN {printf "%.2f\n", b - a}' >>"$FLEET/delivered.times"
  # The daemons' own CPU time, started afresh for this burst.
  echo "$(daemon_cpu host) + $(daemon_cpu collector)" | awk '{printf "%.3f\n", $1 + $3}' >>"$FLEET/daemons.times"
  fleet_stop_host
  fleet_stop_collector
}
# user + system seconds of the rsyslogd of directory $1.
daemon_cpu() {
  awk -v hz="$(getconf CLK_TCK)" '{sub(/.*\) /, ""); printf "%.3f", ($12 + $13) / hz}' \
    "/proc/$(cat "$FLEET/$1/daemon.pid")/stat"
}
unlogged() {
  [ ! -e /dev/log ] || die "a /dev/log is left"
  burst "none-$1"
}

for ((r = 1; r <= rounds; r++)); do
  if ((r % 2)); then forwarded "$r"; unlogged "$r"; else unlogged "$r"; forwarded "$r"; fi
done

median() { sort -g | awk '{v[NR]=$1} END {if (NR%2) print v[(NR+1)/2]; else print (v[NR/2]+v[NR/2+1])/2}'; }
col() { awk -v c="$2" '{print $c}' "$FLEET/$1.times"; }
ratios=$(paste -d' ' "$FLEET/forwarder.times" "$FLEET/none.times" | awk '{printf "%.3f\n", $1/$3}' | sort -g)
cpu=$(paste -d' ' "$FLEET/forwarder.times" "$FLEET/none.times" | awk '{printf "%.3f\n", $2/$4}' | median)
per_run() { col "$1" 1 | median | awk -v n="$runs" '{printf "%.3f", $1 * 1000 / n}'; }
echo
echo "collector benchmark, $(date -u +%Y-%m-%dT%H:%M:%SZ), $(nproc) CPUs, kernel $(uname -r), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "burst: $runs runs, $parallel at a time, as nobody from a set-user-id copy; $rounds rounds, median"
printf '  time per run, forwarder (host rsyslogd -> RELP -> collector): %s ms\n' "$(per_run forwarder)"
printf '  time per run, no logger (no /dev/log):                        %s ms\n' "$(per_run none)"
printf '  ratio forwarder / no logger: %s [%s-%s]; cpu of the runs: %s\n' "$(echo "$ratios" | median)" \
  "$(echo "$ratios" | head -n 1)" "$(echo "$ratios" | tail -n 1)" "$cpu"
total=$(paste -d' ' "$FLEET/forwarder.times" "$FLEET/daemons.times" "$FLEET/none.times" |
  awk '{printf "%.3f\n", ($2 + $3) / $5}' | median)
printf '  cpu with the daemons (both rsyslogd): %s\n' "$total"
printf '  last record at the collector %s s after the burst ended (median)\n' \
  "$(median <"$FLEET/delivered.times")"
