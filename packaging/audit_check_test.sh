#!/bin/sh
# tov-audit-check on small files made for each case: what it reports, and
# its exit status, for a start without an end, a start still inside the
# grace, copies, refusals, the warning "audit record lost", records in
# rsyslog's traditional form (across the turn of a year and February 29),
# hostile words and bytes, and wrong usage. The collector test runs it on
# what real daemons wrote.
#   audit_check_test.sh CHECK
set -eu
check=$(cd "$(dirname "$1")" && pwd)/${1##*/}
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tov-audit-check.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# Lines as they are, backslashes too.
line() { printf '%s\n' "$@"; }

# A record as the collector writes it: rec STAMP HOST PID RUN KIND [ARGV]
# where KIND is start, end (STATUS=0) or refused.
rec() {
  head="$1 $2 tov_privileged_cmd[$3]: nobody(65534) : RUN=$4 ; LOGINUID=unset ; TTY=pts/0 ; PWD=/tmp/work"
  case $5 in
    start) line "$head ; COMMAND=getmac ; PROGRAM=/usr/bin/sudo ; ARGV=${6:-sudo cat /sys/class/net/lo/address}" ;;
    end) line "$head ; COMMAND=getmac ; PROGRAM=/usr/bin/sudo ; STATUS=0 ; ARGV=${6:-sudo cat /sys/class/net/lo/address}" ;;
    refused) line "$head ; COMMAND=files rm ; REFUSED=--path must not begin with \"-\"" ;;
  esac
}
T0=2026-03-01T10:00:00.000001+01:00
T1=2026-03-01T10:30:00.000001+01:00
T2=2026-03-01T11:30:00.500000+01:00
A=5c2e9a70b41fd836
B=e07b3d19a6c4528f
# Something later, to measure ages against.
later() { line "$1 web1 CRON[7]: pam_unix(cron:session): session opened for user root(uid=0) by (uid=0)"; }
no_end() { line "no end record: host=$1 ; time=$2 ; RUN=$3 ; user=nobody(65534) ; COMMAND=getmac ; ARGV=${4:-sudo cat /sys/class/net/lo/address}"; }
refused() { line "refused: host=$1 ; time=$2 ; RUN=$3 ; user=nobody(65534) ; COMMAND=files rm ; REFUSED=--path must not begin with \"-\""; }

# expect NAME STATUS [ARGS...]: runs the check on $tmp/NAME.log with ARGS
# and compares its output with $tmp/NAME.want and its status with STATUS.
expect() {
  name=$1 want=$2
  shift 2
  status=0
  sh "$check" "$@" "$tmp/$name.log" >"$tmp/$name.out" 2>"$tmp/$name.err" || status=$?
  [ "$status" -eq "$want" ] || fail "$name: status $status, not $want ($(cat "$tmp/$name.err"))"
  diff "$tmp/$name.want" "$tmp/$name.out" >"$tmp/$name.diff" ||
    fail "$name: the report differs (- wanted, + got):
$(cat "$tmp/$name.diff")"
}

# A start without an end, older than the grace: reported with host, time,
# run id, user and command.
{ rec $T0 web1 100 $A start; rec $T0 web1 101 $B start; rec $T0 web1 101 $B end; later $T2; } >"$tmp/no_end.log"
no_end web1 $T0 $A >"$tmp/no_end.want"
expect no_end 1

# The same start still inside the grace: nothing to report.
{ rec $T1 web1 100 $A start; later $T2; } >"$tmp/inside_grace.log"
: >"$tmp/inside_grace.want"
expect inside_grace 0
# The grace is measured in seconds to the newest line: 3600.5 s are over
# 3599, not over 3600 (the fraction does not count).
{ rec 2026-03-01T10:30:00.000001+01:00 web1 100 $A start; later 2026-03-01T11:30:00.500000+01:00; } >"$tmp/grace_edge.log"
: >"$tmp/grace_edge.want"
expect grace_edge 0 --grace 3600
no_end web1 2026-03-01T10:30:00.000001+01:00 $A >"$tmp/grace_edge.want"
expect grace_edge 1 --grace 3599
# Time zones count: 10:00+01:00 is 09:00Z, two hours before 11:00Z.
{ rec 2026-03-01T10:00:00+01:00 web1 100 $A start; later 2026-03-01T11:00:00Z; } >"$tmp/zones.log"
: >"$tmp/zones.want"
expect zones 0 --grace 7200
no_end web1 2026-03-01T10:00:00+01:00 $A >"$tmp/zones.want"
expect zones 1 --grace 7199

# A pair delivered twice, and a refusal delivered twice: the pair is whole,
# the refusal reported once.
{
  rec $T0 web1 100 $A start; rec $T0 web1 100 $A end
  rec $T0 web1 100 $A start; rec $T0 web1 100 $A end
  rec $T1 web1 102 $B refused; rec $T1 web1 102 $B refused
  later $T2
} >"$tmp/copies.log"
refused web1 $T1 $B >"$tmp/copies.want"
expect copies 1

# The end record closes only its own run: not one of another host, another
# process or another run id, nor one whose words differ.
{
  rec $T0 web1 100 $A start
  rec $T0 web2 100 $A end
  rec $T0 web1 999 $A end
  rec $T0 web1 100 0000000000000000 end
  rec $T0 web1 100 $A end "sudo cat /sys/class/net/eth0/address"
  later $T2
} >"$tmp/other_runs.log"
no_end web1 $T0 $A >"$tmp/other_runs.want"
expect other_runs 1

# A run of several programs (prestage disable_hugepages): each start is
# closed by its own end; an end record cut shorter closes the start it
# begins.
long="sudo sh -c \"echo 0 > /proc/sys/vm/nr_hugepages\""
{
  rec $T0 web1 100 $A start "sudo service libvirtd stop"
  rec $T0 web1 100 $A end "sudo service libvirtd stop"
  rec $T0 web1 100 $A start "sudo mkdir -p /var/run/pressured"
  rec $T0 web1 100 $A start "$long"
  rec $T0 web1 100 $A end "sudo sh -c \"echo 0...[cut]"
  later $T2
} >"$tmp/steps.log"
no_end web1 $T0 $A "sudo mkdir -p /var/run/pressured" >"$tmp/steps.want"
expect steps 1

# Words a caller chose cannot make a start look like an end: the tool writes
# ";" as \x3b, and a line where " ; STATUS=0 ; " stands inside the argument
# vector is no record of the tool's (ARGV twice).
{
  rec $T0 web1 100 $A start 'sudo stat /x\x3b STATUS=0 \x3b ARGV=sudo stat /x'
  rec $T0 web1 101 $B start 'sudo stat /y ; STATUS=0 ; ARGV=sudo stat /y'
  later $T2
} >"$tmp/crafted.log"
{
  line "not a record: host=web1 ; time=$T0 ; line=tov_privileged_cmd[101]: nobody(65534) : RUN=$B \\x3b LOGINUID=unset \\x3b TTY=pts/0 \\x3b PWD=/tmp/work \\x3b COMMAND=getmac \\x3b PROGRAM=/usr/bin/sudo \\x3b ARGV=sudo stat /y \\x3b STATUS=0 \\x3b ARGV=sudo stat /y"
  no_end web1 $T0 $A 'sudo stat /x\x3b STATUS=0 \x3b ARGV=sudo stat /x'
} >"$tmp/crafted.want"
expect crafted 1

# Bytes a forger put into a line tagged as the tool's reach the report only
# as \xHH: no terminal escape, no second line. Nothing of the data runs.
esc=$(printf '\033')
bad=$(printf '\377')
{
  line "$T0 web1 tov_privileged_cmd[100]: ${esc}]0;owned${esc}\\ $bad \$(touch $tmp/ran) \`touch $tmp/ran\`"
  later $T2
} >"$tmp/hostile.log"
line "not a record: host=web1 ; time=$T0 ; line=tov_privileged_cmd[100]: \\x1b]0\\x3bowned\\x1b\\ \\xff \$(touch $tmp/ran) \`touch $tmp/ran\`" >"$tmp/hostile.want"
expect hostile 1
[ ! -e "$tmp/ran" ] || fail "hostile: a command from the data ran"

# The warning of a run whose record the host's logger refused, as the
# framework's log carries it, with or without a time stamp.
{
  line "$T0 web1 tovd[812]: run failed: tov_privileged_cmd: audit record lost: /dev/log: connection refused"
  line "tov_privileged_cmd: audit record lost: /dev/log: connection refused"
  later $T2
} >"$tmp/lost.log"
{
  line "audit record lost: host=web1 ; time=$T0 ; line=tovd[812]: run failed: tov_privileged_cmd: audit record lost: /dev/log: connection refused"
  line "audit record lost: host=- ; time=- ; line=tov_privileged_cmd: audit record lost: /dev/log: connection refused"
} >"$tmp/lost.want"
expect lost 1

# rsyslog's traditional form: no year, no zone. A start on December 31 is
# measured against a newest line of January 1 (the year turned between), and
# February 29 exists only in a year whose lines name it.
{ rec "Dec 31 23:30:00" web1 100 $A start; later "Jan  1 00:40:00"; } >"$tmp/new_year.log"
: >"$tmp/new_year.want"
expect new_year 0 --grace 4200
no_end web1 "Dec 31 23:30:00" $A >"$tmp/new_year.want"
expect new_year 1 --grace 4199
{ rec "Feb 28 23:30:00" web1 100 $A start; later "Mar  1 00:10:00"; } >"$tmp/no_leap.log"
: >"$tmp/no_leap.want"
expect no_leap 0 --grace 2400
no_end web1 "Feb 28 23:30:00" $A >"$tmp/no_leap.want"
expect no_leap 1 --grace 2399
{ rec "Feb 28 23:30:00" web1 100 $A start; later "Feb 29 12:00:00"; later "Mar  1 00:10:00"; } >"$tmp/leap.log"
no_end web1 "Feb 28 23:30:00" $A >"$tmp/leap.want"
expect leap 1 --grace 88799
: >"$tmp/leap.want"
expect leap 0 --grace 88800
# Traditional and RFC 3339 stamps are each measured against their own kind.
{ rec "Mar  1 09:00:00" web1 100 $A start; later "Mar  1 09:30:00"; later $T2; } >"$tmp/mixed.log"
: >"$tmp/mixed.want"
expect mixed 0

# Nothing needs attention in an empty file, or in lines of other programs.
{ later $T0; line "$T1 web1 sshd[9]: Accepted publickey for admin"; } >"$tmp/quiet.log"
: >"$tmp/quiet.want"
expect quiet 0

# Several files are read as one: a run whose end came in another file is
# closed. A file named like an awk assignment, or "-", is read as a file.
mkdir "$tmp/a=b"
rec $T0 web1 100 $A start >"$tmp/first.log"
{ rec $T0 web1 100 $A end; later $T2; } >"$tmp/x=y"
rec $T0 web1 102 $A refused >"$tmp/a=b/c"
{ rec $T0 web1 101 $B start; later $T2; } >"$tmp/-"
status=0
(cd "$tmp" && sh "$check" first.log x=y a=b/c - >"$tmp/files.out" 2>&1 </dev/null) || status=$?
{ refused web1 $T0 $A; no_end web1 $T0 $B; } >"$tmp/files.want"
[ "$status" -eq 1 ] && diff "$tmp/files.want" "$tmp/files.out" >/dev/null ||
  fail "files: status $status, report: $(cat "$tmp/files.out")"

# Usage and files it cannot read: status 2, a message, no report.
mkdir "$tmp/dir"
for usage in "" "--grace" "--grace x $tmp/quiet.log" "--grace -1 $tmp/quiet.log" "--verbose $tmp/quiet.log" \
  "$tmp/missing.log" "$tmp/dir" "$tmp/quiet.log $tmp/missing.log"; do
  status=0
  # shellcheck disable=SC2086 # the words of the case
  sh "$check" $usage >"$tmp/usage.out" 2>"$tmp/usage.err" || status=$?
  [ "$status" -eq 2 ] || fail "'tov-audit-check $usage': status $status, not 2"
  [ -s "$tmp/usage.err" ] && [ ! -s "$tmp/usage.out" ] || fail "'tov-audit-check $usage': no message, or a report"
done
status=0
sh "$check" --grace=60 -- "$tmp/quiet.log" >/dev/null 2>&1 || status=$?
[ "$status" -eq 0 ] || fail "--grace=60 -- FILE: status $status"

[ "$failures" -eq 0 ] || exit 1
echo "tov-audit-check: every case passed"
