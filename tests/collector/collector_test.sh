#!/bin/sh
# The audit records on their way to a central collector, with the real
# daemons and the shipped examples: a host rsyslogd forwarding authpriv with
# rsyslog-host-relp.conf over RELP with TLS to a collector rsyslogd receiving
# with rsyslog-collector-relp.conf, both inside a mount and network
# namespace that this test makes, each example changed only in its paths
# (see fleet.sh). A CA, the collector's certificate and the hosts' are made
# as README's recipe makes them. The tool runs as nobody from a set-user-id
# copy.
#
#   collector_test.sh TOOL
#
# Scenarios, each checked record by record at the collector, each printing
# its runs, records sent, received, duplicated and lost:
#   ordinary    20 runs: both records of each arrive, whole, with one run id
#   outage      200 runs, 4 at a time, the collector stopped after 100 of
#               their records and started again after the last run: all 400
#               arrive; copies are allowed, and counted
#   restart     the collector stopped, 50 runs one at a time, the host's
#               rsyslogd restarted, the collector started again: the queue
#               kept on disk arrives; the records already written into the
#               broken connection are lost, and only they (the first 8 at most)
#   burst       1,000 runs, 8 at a time: none lost
#   unpermitted a host whose certificate the collector does not permit, by
#               its name (web2.example.net) and by its CA: the collector
#               writes nothing of its runs, which wait in the host's queue;
#               given a certificate with a name the collector permits, the
#               first host delivers them all
#   a host named ".."  its lines stay below the collector's directory
# Then tov-audit-check reads the collector's files: every run paired, copies
# counted once; a run whose tool was killed and a refusal are reported.
# Needs root, rsyslogd with RELP (rsyslog-relp), openssl, unshare and setpriv
# (util-linux), ip and ss (iproute2). Without them it is skipped (77), and
# fails under CI (CI=true).
set -eu
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
RSYSLOGD=${RSYSLOGD:-/usr/sbin/rsyslogd}

if [ "${1:-}" != --inside ]; then
  . "$here/require.sh"
  require_fleet_tools unshare setpriv ip ss openssl
  FLEET=$(mktemp -d "${TMPDIR:-/tmp}/tov-fleet.XXXXXX")
  trap 'rmdir "$FLEET"' EXIT
  # The namespace dies with this test, whatever ends it.
  setpriv --pdeathsig KILL unshare --mount --net -- \
    env FLEET="$FLEET" TOOL="$tool" RSYSLOGD="$RSYSLOGD" sh "$0" --inside
  exit
fi

. "$here/fleet.sh"
EXAMPLES=$here/../../packaging/examples
CHECK=$EXAMPLES/tov-audit-check
# No run may wait without end, whatever goes wrong with the loggers.
RUN_TIMEOUT=60
fleet_setup
fleet_use_examples
fleet_start_collector
fleet_start_host

# Ordinary runs, one after another.
fleet_runs ordinary 20 1
wait_until 30 collected_at_least ordinary 40 || die "ordinary: $(collected ordinary) of 40 records arrived"
fleet_check ordinary 20
# The collector's file and directory take their group and modes from the
# example.
[ "$(stat -c '%a %G' "$FLEET/hosts/web1" "$COLLECTED" | tr '\n' ' ')" = "750 adm 640 adm " ] ||
  die "the collector's directory and file are $(stat -c '%a %G' "$FLEET/hosts/web1" "$COLLECTED" | tr '\n' ' ')"
# Each run started its program (the stand-in sudo numbers its calls).
[ "$(ls "$FLEET/calls" | grep -c '^call\.')" -eq 20 ] || die "ordinary: the stand-in was not called 20 times"

# An outage that strikes while the host sends: once 100 of the 400 records
# are in, the collector stops; nothing arrives while it is down; the host's
# queue keeps the rest and delivers them once it is back. The records the
# collector had written but not yet acknowledged when it stopped come again.
(fleet_runs outage 200 4) &
outage=$!
wait_until 60 collected_at_least outage 100 || die "outage: $(collected outage) of the first 100 records arrived"
fleet_stop_collector
kept=$(wc -l <"$COLLECTED")
wait "$outage" || die "outage: a run failed"
sleep 1
[ "$(wc -l <"$COLLECTED")" -eq "$kept" ] || die "outage: records arrived with the collector down"
fleet_start_collector
wait_until 60 collected_at_least outage 400 || die "outage: $(collected outage) of 400 records arrived"
sleep 1
fleet_check outage 200 resends
# Where the copies come from: records written just before the stop.
awk -v kept="$kept" 'NR <= kept { at[$0] = NR } NR > kept && ($0 in at) { from = from " " kept - at[$0] + 1 }
  END { if (from != "") print "outage: the copies repeat the records written before the stop, counted from the last:" from }' \
  "$COLLECTED"

# An outage across a restart of the host's rsyslogd: its queue is saved to
# disk and delivered after the restart, but the records it had already
# written into the broken connection, which RELP keeps in memory until the
# collector acknowledges them, are lost with the restart. They are the first
# ones sent after the collector went away: the runs go one at a time, and
# every record after the first 8 must arrive.
fleet_stop_collector
fleet_runs restart 50 1
sleep 1
fleet_stop_host
queued=$(cat "$FLEET"/host/tov_forward.0* 2>/dev/null | grep -c -F "ARGV=sudo stat /collector/restart/" || true)
say "restart: the stopped host kept $queued of the 100 records in its queue's files"
[ "$queued" -ge 92 ] || die "restart: the host's queue kept only $queued records on disk"
fleet_start_host
fleet_start_collector
# The queue delivers in order: once the last record is in, the rest are.
wait_until 60 grep -q -E "STATUS=0 ; ARGV=sudo stat /collector/restart/50\$" "$COLLECTED" ||
  die "restart: $(collected restart) records arrived, not the last"
sleep 1
fleet_check restart 50 resends 4
# A burst with the forwarder running.
fleet_runs burst 1000 8
wait_until 60 collected_at_least burst 2000 || die "burst: $(collected burst) of 2000 records arrived"
# Anything sent twice would come right behind: give it a moment.
sleep 1
fleet_check burst 1000

# A run whose tool is killed while its program runs: the start record
# arrives, the end record never does. Its own stand-in holds until released.
mkdir -m 0777 "$FLEET/killed" "$FLEET/killed/calls"
printf '%s\n' "TOV_TEST_RECORD_DIR=$FLEET/killed/calls" TOV_TEST_STATUS=HOLD >"$FLEET/killed/tov-test-settings"
(cd "$FLEET/killed" && exec setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  "$FLEET/bin/tov_privileged_cmd" files stat --path /collector/killed/1 >/dev/null 2>&1) &
killed=$!
wait_until 20 test -e "$FLEET/killed/calls/waiting.0" || die "killed: the run's program did not start"
kill -KILL "$killed"
wait "$killed" 2>/dev/null || true
: >"$FLEET/killed/calls/release.0"
# A refusal, and a later run, so that the killed run's start is older than
# the newest record by more than a second.
sleep 2
(cd "$FLEET/run" && setpriv --reuid=65534 --regid=65534 --clear-groups -- \
  "$FLEET/bin/tov_privileged_cmd" files rm --path -rf >/dev/null 2>&1) && die "files rm --path -rf was not refused"
fleet_runs later 1 1
wait_until 30 collected_at_least later 2 || die "later: $(collected later) of 2 records arrived"

# Hosts whose certificates the collector does not permit: web2, whose name
# is outside *.example.org, and web3, whose certificate another CA signed.
# Each connects, is refused, and keeps its records in its queue, in its
# files once it stops.
fleet_stop_host
fleet_certificate "$FLEET/ca" web2.example.net "$FLEET/tls/web2" host
fleet_ca "$FLEET/other-ca"
fleet_certificate "$FLEET/other-ca" web3.example.org "$FLEET/tls/web3" host
# web3 itself trusts the collector's CA, so that it is the collector that
# refuses.
cp "$FLEET/ca/ca.pem" "$FLEET/tls/web3/ca.pem"
# What the collector said after its first $1 lines, on standard output.
collector_said_since() { tail -n "+$(($1 + 1))" "$FLEET/collector/rsyslogd.out"; }
refused_since() { collector_said_since "$1" | grep -q -F "$2"; }
unpermitted() {
  name=$1 why=$2
  fleet_example_host "$FLEET/$name" "$name" "$name"
  said=$(wc -l <"$FLEET/collector/rsyslogd.out")
  fleet_start_host "$FLEET/$name"
  fleet_runs "$name" 10 1
  wait_until 30 refused_since "$said" "$why" || die "$name: the collector did not refuse it ($why)"
  sleep 1
  ! grep -r -q -F "ARGV=sudo stat /collector/$name/" "$FLEET/hosts" ||
    die "$name: the collector wrote a record of a host it does not permit"
  [ ! -e "$FLEET/hosts/$name" ] || die "$name: the collector made a file for it"
  fleet_stop_host "$FLEET/$name"
  queued=$(cat "$FLEET/$name"/tov_forward.0* 2>/dev/null | grep -c -F "ARGV=sudo stat /collector/$name/" || true)
  [ "$queued" -eq 20 ] || die "$name: its queue's files hold $queued of its 20 records"
  echo "$name runs=10 sent=20 received=0 duplicated=0 lost=0, in the host's queue: $queued"
  echo "$name: the collector said: $(collector_said_since "$said" | grep -m 1 -F "$why" | sed 's/ \[v8.*//')"
}
unpermitted web2 "no permited name found"
unpermitted web3 "authentication error"
# web2 with a name the collector permits: its queue is delivered.
fleet_certificate "$FLEET/ca" web2.example.org "$FLEET/tls/web2" host
fleet_start_host "$FLEET/web2"
COLLECTED=$FLEET/hosts/web2/auth.log
wait_until 60 collected_at_least web2 20 || die "web2: $(collected web2) of 20 records arrived"
sleep 1
fleet_check web2 10 resends
fleet_stop_host "$FLEET/web2"

# A permitted host that names itself "..", in the syslog protocol's form that
# lets it: the collector keeps its lines below $FLEET/hosts all the same.
fleet_certificate "$FLEET/ca" web4.example.org "$FLEET/tls/web4" host
fleet_example_host "$FLEET/web4" .. web4
sed -i 's|port="2514"|port="2514" template="RSYSLOG_SyslogProtocol23Format"|' "$FLEET/web4/rsyslog.conf"
fleet_start_host "$FLEET/web4"
logger -u /dev/log -p authpriv.notice "a host named .."
wait_until 30 grep -q -s -F "a host named .." "$FLEET/hosts/_./auth.log" ||
  die "the host named .. was not kept in $FLEET/hosts/_./auth.log: $(find "$FLEET" -name auth.log)"
[ ! -e "$FLEET/auth.log" ] || die "the host named .. made the collector write $FLEET/auth.log"
fleet_stop_host "$FLEET/web4"

# The auditor's check on what the collector wrote: every run of web1 and web2
# paired, its copies counted once, but the refusal and the killed run's start,
# and the start of a run whose end record the restart lost. With the
# default grace of an hour the starts are too recent.
awk '$1 == "end" { end[$2] = 1 } $1 == "start" { start[$2] = 1 }
  END { for (n in end) if (!(n in start)) print "/collector/restart/" n }' "$FLEET/restart.lost" >"$FLEET/unended"
echo /collector/killed/1 >>"$FLEET/unended"
for grace in 1 default; do
  set -- "$FLEET"/hosts/*/auth.log
  [ "$grace" = default ] || set -- --grace "$grace" "$@"
  status=0
  sh "$CHECK" "$@" >"$FLEET/check.out" 2>&1 || status=$?
  sed "s/^/tov-audit-check --grace $grace: /" "$FLEET/check.out"
  [ "$status" -eq 1 ] || die "tov-audit-check --grace $grace exited $status, not 1"
  grep -v -e '^refused: host=web1 ; .* ; COMMAND=files rm ; REFUSED=--path must not begin with "-"$' \
    "$FLEET/check.out" >"$FLEET/check.rest" || true
  [ "$(wc -l <"$FLEET/check.out")" -eq "$(($(wc -l <"$FLEET/check.rest") + 1))" ] ||
    die "tov-audit-check --grace $grace did not report the refusal once"
  if [ "$grace" = default ]; then
    [ ! -s "$FLEET/check.rest" ] || die "tov-audit-check reported more than the refusal"
    continue
  fi
  sed 's/^/^no end record: host=web1 ; [^;]* ; RUN=[0-9a-f]* ; user=nobody(65534) ; COMMAND=files stat ; ARGV=sudo stat /; s/$/$/' \
    "$FLEET/unended" >"$FLEET/unended.patterns"
  [ "$(grep -c -f "$FLEET/unended.patterns" "$FLEET/check.rest")" -eq "$(wc -l <"$FLEET/unended")" ] &&
    [ "$(wc -l <"$FLEET/check.rest")" -eq "$(wc -l <"$FLEET/unended")" ] ||
    die "tov-audit-check --grace 1 did not report exactly the runs without end: $(cat "$FLEET/unended")"
done
