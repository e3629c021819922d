# A host and its collector in one private mount and network namespace:
# sourced by collector_test.sh and bench/collector.sh, run inside
# `unshare --mount --net` as root. Nothing here reaches beyond the namespace:
# /dev is a fresh tmpfs whose log socket the host's rsyslogd makes, and the
# only address is 127.0.0.1 of the namespace's own loopback.
#
# The host's rsyslogd reads /dev/log and forwards authpriv over RELP, through
# a disk-assisted queue, to the collector's rsyslogd, which writes what it
# receives to $COLLECTED. The tool runs as nobody from a set-user-id root
# copy. fleet_setup writes a plain configuration of both (RELP in the clear,
# the collector's file $FLEET/collected.log); fleet_use_examples replaces it
# with the shipped examples over TLS.
#
# Settings the sourcing script gives: FLEET (an empty directory), TOOL (the
# built tool to copy), RSYSLOGD.

RELP_PORT=2514
COLLECTED=${FLEET:-}/collected.log

say() { echo "fleet: $*" >&2; }
die() {
  say "$*"
  fleet_show_logs
  exit 1
}

# Shows what the daemons said, for a failed run.
fleet_show_logs() {
  for f in "$FLEET"/*/rsyslogd.out; do
    [ -s "$f" ] && { echo "--- $f" >&2; tail -n 30 "$f" >&2; }
  done
  [ -f "$COLLECTED" ] && { echo "--- last lines of $COLLECTED" >&2; tail -n 5 "$COLLECTED" >&2; }
  return 0
}

# Waits until the command succeeds, polling every 0.1 s for at most $1
# seconds.
wait_until() {
  limit=$(($1 * 10))
  shift
  i=0
  until "$@"; do
    i=$((i + 1))
    [ "$i" -le "$limit" ] || return 1
    sleep 0.1
  done
}

# The namespace's own /dev, loopback and work directory. Mounts made here
# vanish with the namespace.
fleet_setup() {
  mount --make-rprivate /
  ip link set lo up
  # The work directory is a tmpfs of its own, without nosuid, so that the
  # set-user-id copy works wherever the caller's temporary directory is.
  mount -t tmpfs -o mode=0755 fleet "$FLEET"
  mkdir "$FLEET/hostdev"
  mount --bind /dev "$FLEET/hostdev"
  mount -t tmpfs -o mode=0755,nosuid,noexec dev /dev
  for name in null zero random urandom; do
    : >"/dev/$name"
    mount --bind "$FLEET/hostdev/$name" "/dev/$name"
  done
  umount "$FLEET/hostdev"
  rmdir "$FLEET/hostdev"

  mkdir -p "$FLEET/bin" "$FLEET/host" "$FLEET/collector" "$FLEET/run" "$FLEET/calls"
  cp "$TOOL" "$FLEET/bin/tov_privileged_cmd"
  chown root:root "$FLEET/bin/tov_privileged_cmd"
  chmod 4755 "$FLEET/bin/tov_privileged_cmd"
  # The stand-in sudo of a test build finds its settings in the working
  # directory (a set-user-id start hands it a clean environment).
  chmod 0777 "$FLEET/calls"
  echo "TOV_TEST_RECORD_DIR=$FLEET/calls" >"$FLEET/run/tov-test-settings"

  # The host: /dev/log in, authpriv out over RELP. The queue keeps at most
  # $QUEUE_HIGH records in memory and spills the rest to its files in the
  # work directory while the collector cannot take them; it is saved there
  # on shutdown, and the action retries every second without end.
  cat >"$FLEET/host/rsyslog.conf" <<CONF
global(workDirectory="$FLEET/host")
module(load="imuxsock" SysSock.Name="/dev/log")
module(load="omrelp")
authpriv.* action(type="omrelp" target="127.0.0.1" port="$RELP_PORT"
  queue.type="LinkedList" queue.filename="to_collector" queue.saveOnShutdown="on"
  queue.size="100000" queue.highWatermark="${QUEUE_HIGH:-50}" queue.lowWatermark="${QUEUE_LOW:-20}"
  queue.maxDiskSpace="64m" action.resumeRetryCount="-1" action.resumeInterval="1")
CONF
  # The collector: RELP in on the namespace's loopback, a file out.
  cat >"$FLEET/collector/rsyslog.conf" <<CONF
global(workDirectory="$FLEET/collector")
module(load="imrelp")
input(type="imrelp" address="127.0.0.1" port="$RELP_PORT")
authpriv.* action(type="omfile" file="$FLEET/collected.log" template="RSYSLOG_FileFormat")
CONF
  trap fleet_stop_all EXIT
}

# Starts an rsyslogd with the configuration in directory $1; it dies with
# this shell, whatever ends it.
start_rsyslogd() {
  setpriv --pdeathsig KILL "$RSYSLOGD" -n -f "$1/rsyslog.conf" -i "$1/rsyslogd.pid" \
    >>"$1/rsyslogd.out" 2>&1 &
  echo $! >"$1/daemon.pid"
}

# Stops the rsyslogd of directory $1 and waits until it has gone.
stop_rsyslogd() {
  [ -f "$1/daemon.pid" ] || return 0
  pid=$(cat "$1/daemon.pid")
  rm -f "$1/daemon.pid"
  kill -TERM "$pid" 2>/dev/null || return 0
  wait_until 20 not_running "$pid" || { kill -KILL "$pid" 2>/dev/null; die "rsyslogd $pid did not stop"; }
  wait "$pid" 2>/dev/null || true
}
not_running() { ! kill -0 "$1" 2>/dev/null; }

relp_listening() { ss -Hltn "sport = :$RELP_PORT" | grep -q .; }

# A host's rsyslogd: of directory $1, $FLEET/host by default. It makes
# /dev/log: one host runs at a time.
fleet_start_host() {
  start_rsyslogd "${1:-$FLEET/host}"
  wait_until 20 test -S /dev/log || die "the host's rsyslogd made no /dev/log"
}
fleet_start_collector() {
  start_rsyslogd "$FLEET/collector"
  wait_until 20 relp_listening || die "the collector does not listen on 127.0.0.1:$RELP_PORT"
}
fleet_stop_host() {
  stop_rsyslogd "${1:-$FLEET/host}"
  rm -f /dev/log
}
fleet_stop_collector() { stop_rsyslogd "$FLEET/collector"; }
fleet_stop_all() {
  for dir in "$FLEET"/*/; do stop_rsyslogd "${dir%/}"; done
}

# ---- The shipped examples over TLS ----
# The examples run as a host and the collector would run them, copied to
# /etc/rsyslog.d/ under the main configuration, changed only in paths: the
# certificates' directory /etc/rsyslog-tls/ becomes $FLEET/tls/NAME/, the
# collector's /var/log/hosts/ becomes $FLEET/hosts/. Their names stay: the
# namespace's own /etc/hosts gives collector.example.org the loopback address.
# The certificates are made as README's recipe makes them. EXAMPLES names
# the directory of the examples.
fleet_example() {
  sed -e "s|/etc/rsyslog-tls/|$FLEET/tls/$2/|g" -e "s|/var/log/hosts/|$FLEET/hosts/|g" "$EXAMPLES/$1"
}

# fleet_ca DIR: a certificate authority, ca.key and ca.pem in DIR.
fleet_ca() {
  mkdir -p "$1"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -noenc -days 2 \
    -subj "/CN=test audit CA ${1##*/}" -keyout "$1/ca.key" -out "$1/ca.pem" 2>"$1/openssl.err" ||
    die "no CA: $(cat "$1/openssl.err")"
}

# fleet_certificate CA_DIR NAME DIR BASE: in DIR, BASE.key and BASE.pem
# for the machine NAME, signed by the CA of CA_DIR, and that CA's ca.pem;
# the key readable by root only.
fleet_certificate() {
  mkdir -p "$3"
  (umask 077 && openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out "$3/$4.key") &&
    openssl req -new -key "$3/$4.key" -subj "/CN=$2" -out "$3/$4.csr" &&
    printf '%s\n' "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
      "extendedKeyUsage=serverAuth,clientAuth" "subjectAltName=DNS:$2" >"$3/$4.ext" &&
    openssl x509 -req -in "$3/$4.csr" -CA "$1/ca.pem" -CAkey "$1/ca.key" -days 2 \
      -extfile "$3/$4.ext" -out "$3/$4.pem" 2>"$3/openssl.err" ||
    die "no certificate for $2: $(cat "$3/openssl.err")"
  cp "$1/ca.pem" "$3/ca.pem"
}

# fleet_example_host DIR HOSTNAME CERTIFICATES: a host in directory DIR that
# names itself HOSTNAME, with the host example and the certificates of
# $FLEET/tls/CERTIFICATES.
fleet_example_host() {
  mkdir -p "$1"
  {
    echo "global(workDirectory=\"$1\" localHostname=\"$2\")"
    echo "module(load=\"imuxsock\" SysSock.Name=\"/dev/log\")"
    fleet_example rsyslog-host-relp.conf "$3"
  } >"$1/rsyslog.conf"
  "$RSYSLOGD" -N1 -f "$1/rsyslog.conf" >"$1/check.out" 2>&1 ||
    die "the host example is not a valid rsyslog configuration: $(cat "$1/check.out")"
}

# Replaces the plain configuration with the examples: a CA, the collector's
# certificate (collector.example.org) and the host's (web1.example.org, a
# name the collector permits), the collector writing one file per host,
# $FLEET/hosts/HOST/auth.log, and the host naming itself web1.
fleet_use_examples() {
  printf '127.0.0.1 localhost collector.example.org\n' >"$FLEET/etc-hosts"
  mount --bind "$FLEET/etc-hosts" /etc/hosts
  fleet_ca "$FLEET/ca"
  fleet_certificate "$FLEET/ca" collector.example.org "$FLEET/tls/collector" collector
  fleet_certificate "$FLEET/ca" web1.example.org "$FLEET/tls/web1" host
  {
    echo "global(workDirectory=\"$FLEET/collector\")"
    fleet_example rsyslog-collector-relp.conf collector
  } >"$FLEET/collector/rsyslog.conf"
  "$RSYSLOGD" -N1 -f "$FLEET/collector/rsyslog.conf" >"$FLEET/collector/check.out" 2>&1 ||
    die "the collector example is not a valid rsyslog configuration: $(cat "$FLEET/collector/check.out")"
  fleet_example_host "$FLEET/host" web1 web1
  COLLECTED=$FLEET/hosts/web1/auth.log
}

# Runs $2 runs of scenario $1, $3 at a time, as nobody, each naming its
# number in its argument vector (/collector/SCENARIO/N), each ended after
# RUN_TIMEOUT seconds when that is set. Every run must succeed; what the
# runs write on standard error goes to $FLEET/SCENARIO.err.
fleet_runs() {
  (cd "$FLEET/run" && seq 1 "$2" | xargs -P "$3" -I RUN \
    ${RUN_TIMEOUT:+timeout "$RUN_TIMEOUT"} setpriv --reuid=65534 --regid=65534 --clear-groups -- \
    "$FLEET/bin/tov_privileged_cmd" files stat --path "/collector/$1/RUN" \
    >/dev/null 2>"$FLEET/$1.err") || die "a run of scenario $1 failed: $(tail -n 3 "$FLEET/$1.err")"
  ! grep -q "audit record lost" "$FLEET/$1.err" || die "scenario $1: $(grep -m1 "audit record lost" "$FLEET/$1.err")"
}

# How many different records of scenario $1 the collector has written.
collected() {
  [ -f "$COLLECTED" ] || { echo 0; return; }
  grep -F " ; ARGV=sudo stat /collector/$1/" "$COLLECTED" | sort -u | wc -l
}
collected_at_least() { [ "$(collected "$1")" -ge "$2" ]; }

# Checks what the collector kept of scenario $1's $2 runs and prints
#   SCENARIO runs=N sent=S received=R duplicated=D lost=L
# Each record must be whole, in its usual form; each run must have one start
# and one end record, the same run id in both, and an id no other run has.
# A missing record counts as lost. A record that came twice counts as
# duplicated: RELP delivers at least once, so when a connection breaks, the
# records the collector had not yet acknowledged are sent again. A copy is
# the same line, byte for byte (rsyslog's time is when the host received
# it); it is allowed only where $3 is "resends", and names its runs. A lost
# record fails the check, but where $4 allows records of the first $4 runs
# to be lost, and names its runs; $FLEET/SCENARIO.lost lists them, "start N"
# or "end N" a line.
fleet_check() {
  scenario=$1 runs=$2 resends=${3:-none} mayLose=${4:-0}
  log=$COLLECTED
  grep -F " ; ARGV=sudo stat /collector/$scenario/" "$log" >"$FLEET/$scenario.got" || true
  : >"$FLEET/$scenario.lost"
  # The whole line: the header rsyslog writes, then the record.
  whole='^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2}) '
  whole="${whole}[^ ]+ tov_privileged_cmd\\[[0-9]+\\]: "
  whole="${whole}nobody\\(65534\\) : RUN=[0-9a-f]{16} ; LOGINUID=[^ ]+ ; TTY=unknown ; "
  whole="${whole}PWD=$FLEET/run ; COMMAND=files stat ; PROGRAM=/[^ ]+/sudo ; (STATUS=0 ; )?"
  whole="${whole}ARGV=sudo stat /collector/$scenario/[0-9]+\$"
  broken=$(grep -cvE "$whole" "$FLEET/$scenario.got" || true)
  [ "$broken" -eq 0 ] || { grep -vE "$whole" "$FLEET/$scenario.got" | head -n 3 >&2; }
  awk -v runs="$runs" -v scenario="$scenario" -v broken="$broken" -v resends="$resends" \
    -v mayLose="$mayLose" -v lostList="$FLEET/$scenario.lost" '
    {
      received++
      n = $NF; sub(/.*\//, "", n)
      if ($0 in lines) { duplicated++; copies = copies " " n; next }
      lines[$0] = 1
      id = $0; sub(/.* : RUN=/, "", id); sub(/ .*/, "", id)
      pid = $0; sub(/^[^[]*\[/, "", pid); sub(/\].*/, "", pid)
      kind = index($0, " ; STATUS=0 ; ") ? "end" : "start"
      if (++seen[n, kind] > 1) { mixed++; print "run " n ": two different " kind " records" > "/dev/stderr" }
      if ((n in idOf) && idOf[n] != id) { mixed++; print "run " n ": two run ids, " idOf[n] " and " id > "/dev/stderr" }
      if ((n in pidOf) && pidOf[n] != pid) { mixed++; print "run " n ": two processes" > "/dev/stderr" }
      if ((id in runOf) && runOf[id] != n) { mixed++; print "run id " id " in runs " runOf[id] " and " n > "/dev/stderr" }
      idOf[n] = id; pidOf[n] = pid; runOf[id] = n
    }
    END {
      for (i = 1; i <= runs; i++) {
        for (k = 1; k <= 2; k++) {
          kind = k == 1 ? "start" : "end"
          if ((i, kind) in seen) continue
          lost++
          missing = missing " " kind " of run " i
          print kind, i > lostList
          if (i > mayLose) unexpected++
        }
      }
      printf "%s runs=%d sent=%d received=%d duplicated=%d lost=%d\n", scenario, runs, 2 * runs, received, duplicated, lost
      if (duplicated) printf "%s: sent again after the broken connection: a record of run%s\n", scenario, copies
      if (lost) printf "%s: lost:%s\n", scenario, missing
      if (unexpected || mixed || broken || (duplicated && resends != "resends") || received != 2 * runs + duplicated - lost) {
        printf "%s: %d lost, %d duplicated, %d mixed up, %d not whole\n", scenario, lost, duplicated, mixed, broken > "/dev/stderr"
        exit 1
      }
    }' "$FLEET/$scenario.got" || die "scenario $scenario: the collector did not get each record once"
}
