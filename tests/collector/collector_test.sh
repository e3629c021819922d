#!/bin/sh
# The audit records on their way to a central collector, with the real
# daemons: a host rsyslogd forwarding authpriv over RELP to a collector
# rsyslogd, both inside a mount and network namespace that this test makes
# (see fleet.sh). The tool runs as nobody from a set-user-id copy.
#
#   collector_test.sh TOOL
#
# Scenarios, each checked record by record at the collector:
#   ordinary  20 runs: both records of each arrive, whole, with one run id
#   outage    the collector stopped, 200 runs, the collector started again:
#             all 400 records arrive, each run id exactly twice
#   burst     1,000 runs, 8 at a time: none lost
# and checks that rsyslogd accepts the shipped example configurations.
# Needs root, rsyslogd with RELP (rsyslog-relp), unshare and setpriv
# (util-linux), ip and ss (iproute2). Without them it is skipped (77), and
# fails under CI (CI=true).
set -eu
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
RSYSLOGD=${RSYSLOGD:-/usr/sbin/rsyslogd}

if [ "${1:-}" != --inside ]; then
  missing=
  [ "$(id -u)" -eq 0 ] || missing="$missing root"
  [ -x "$RSYSLOGD" ] || missing="$missing rsyslogd"
  for module in omrelp imrelp; do
    [ -n "$(find /usr/lib -name "$module.so" -path '*rsyslog*' 2>/dev/null | head -n 1)" ] ||
      missing="$missing $module"
  done
  for program in unshare setpriv ip ss; do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
  done
  if [ -n "$missing" ]; then
    if [ "${CI:-}" = true ]; then
      echo "FAIL: missing:$missing (apt-get install rsyslog rsyslog-relp iproute2 util-linux)" >&2
      exit 1
    fi
    echo "SKIP: missing:$missing" >&2
    exit 77
  fi
  FLEET=$(mktemp -d "${TMPDIR:-/tmp}/tov-fleet.XXXXXX")
  trap 'rmdir "$FLEET"' EXIT
  # The namespace dies with this test, whatever ends it.
  setpriv --pdeathsig KILL unshare --mount --net -- \
    env FLEET="$FLEET" TOOL="$tool" RSYSLOGD="$RSYSLOGD" sh "$0" --inside
  exit
fi

. "$here/fleet.sh"
# No run may wait without end, whatever goes wrong with the loggers.
RUN_TIMEOUT=60
fleet_setup

# The shipped rsyslog examples are valid configurations, given certificate
# files where they name them.
mkdir "$FLEET/tls"
for example in "$here"/../../packaging/examples/rsyslog-*.conf; do
  for file in $(grep -o '/etc/rsyslog-tls/[a-z.]*' "$example"); do : >"$FLEET/tls/${file##*/}"; done
  sed "s|/etc/rsyslog-tls/|$FLEET/tls/|g" "$example" >"$FLEET/example.conf"
  "$RSYSLOGD" -N1 -f "$FLEET/example.conf" >"$FLEET/example.out" 2>&1 ||
    die "${example##*/} is not a valid rsyslog configuration: $(cat "$FLEET/example.out")"
done
fleet_start_collector
fleet_start_host

# Ordinary runs, one after another.
fleet_runs ordinary 20 1
wait_until 30 collected_at_least ordinary 40 || die "ordinary: $(collected ordinary) of 40 records arrived"
fleet_check ordinary 20
# Each run started its program (the stand-in sudo numbers its calls).
[ "$(ls "$FLEET/calls" | grep -c '^call\.')" -eq 20 ] || die "ordinary: the stand-in was not called 20 times"

# An outage: nothing arrives while the collector is down; the host's queue
# keeps the records, spilling to disk, and delivers them once it is back.
fleet_stop_collector
fleet_runs outage 200 4
sleep 1
[ "$(collected outage)" -eq 0 ] || die "outage: records arrived with the collector down"
ls "$FLEET/host/" | grep -q '^to_collector\.' || die "outage: the host's queue kept nothing on disk"
fleet_start_collector
wait_until 60 collected_at_least outage 400 || die "outage: $(collected outage) of 400 records arrived"
sleep 1
fleet_check outage 200 resends

# A burst with the forwarder running.
fleet_runs burst 1000 8
wait_until 60 collected_at_least burst 2000 || die "burst: $(collected burst) of 2000 records arrived"
# Anything sent twice would come right behind: give it a moment.
sleep 1
fleet_check burst 1000
