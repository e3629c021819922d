#!/bin/sh
# README's certificate recipe ("Certificates for RELP with TLS"), followed as
# typed: its blocks of commands, taken from README.md, run by bash as
# root in two machines made of namespaces, the collector (which is the CA
# too) and the host web1, each with its own /etc, /root, /run, /dev,
# /var/log, /var/spool/rsyslog and host name, both on the loopback of one
# network namespace whose /etc/hosts knows collector.example.org and
# web1.example.org. Step 2 and step 3 run once for each machine, with its
# name= and base= as their comments say. Then the renewal README describes,
# on web1: the expiry check, a new request for its key, step 3 again, a
# restart, a record.
#
#   recipe_test.sh README EXAMPLES_DIR
#
# Three commands of the recipe talk to things these machines do not have,
# and stand-ins take their place: systemctl (no systemd: "restart rsyslog"
# starts the machine's rsyslogd anew with Debian's own /etc/rsyslog.conf),
# scp (no ssh: root@NAME:/etc/... is that machine's /etc) and apt-get (no
# network: it checks that the packages are installed; RECIPE_APT=real runs
# the real one). What each block prints is shown, its lines as typed.
# Needs root, rsyslog, rsyslog-relp, openssl, unshare and nsenter.
set -eu
readme=$(cd "$(dirname "$1")" && pwd)/${1##*/}
examples=$(cd "$2" && pwd)

if [ "${3:-}" != --inside ]; then
  . "$(dirname "$0")/require.sh"
  require_fleet_tools unshare nsenter setpriv openssl bash ip
  WALK=$(mktemp -d "${TMPDIR:-/tmp}/tov-recipe.XXXXXX")
  trap 'rm -rf "$WALK"' EXIT
  setpriv --pdeathsig KILL unshare --mount --net -- env WALK="$WALK" sh "$0" "$readme" "$examples" --inside
  exit
fi

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
mount --make-rprivate /
ip link set lo up
mount -t tmpfs -o mode=0755 walk "$WALK"

# The recipe's blocks: the ```sh blocks of its subsection, in order.
awk '/^#### Certificates for RELP with TLS/ { on = 1; next }
  on && /^#### / { exit }
  on && /^```sh$/ { n++; inside = 1; next }
  inside && /^```$/ { inside = 0; next }
  inside { print > (dir "/step" n) }' dir="$WALK" "$readme"
for n in 1 2 3 4 5 6 7 8; do [ -s "$WALK/step$n" ] || fail "README's recipe has no block $n"; done
[ ! -e "$WALK/step9" ] || fail "README's recipe has more than eight blocks"
grep -q '^# 1\. On the CA' "$WALK/step1" && grep -q '^# 2\. On the collector (base=collector) and on each host' "$WALK/step2" &&
  grep -q '^# 3\. On the CA, for each machine' "$WALK/step3" && grep -q '^# 4\. On the collector' "$WALK/step4" &&
  grep -q '^# 5\. On each host' "$WALK/step5" && grep -q '^# 6\. On the collector' "$WALK/step6" &&
  grep -q '^openssl x509 -in /etc/rsyslog-tls/host.pem -noout -enddate -checkend' "$WALK/step7" &&
  grep -q '^# On the machine, with its name= and base= as in step 2' "$WALK/step8" ||
  fail "README's recipe blocks are not the six steps, the expiry check and the renewal this test knows"
# Steps 2 and 3 for the host: its own name= and base=, as their comments say.
for n in 2 3; do
  grep -qx 'name=collector.example.org base=collector' "$WALK/step$n" || fail "step $n sets no name= and base="
  sed 's/^name=collector\.example\.org base=collector$/name=web1.example.org base=host/' \
    "$WALK/step$n" >"$WALK/step$n.web1"
done

# The stand-ins, first on the machines' PATH.
mkdir "$WALK/bin"
cat >"$WALK/bin/systemctl" <<'EOF'
#!/bin/sh
# systemctl restart rsyslog: this machine's rsyslogd, started anew.
[ "$*" = "restart rsyslog" ] || { echo "systemctl stand-in: only 'restart rsyslog', not '$*'" >&2; exit 1; }
if [ -f /run/rsyslogd.pid ]; then
  pid=$(cat /run/rsyslogd.pid)
  kill "$pid" 2>/dev/null || true
  i=0
  while kill -0 "$pid" 2>/dev/null && [ "$i" -lt 200 ]; do sleep 0.1; i=$((i + 1)); done
fi
rm -f /dev/log
/usr/sbin/rsyslogd
i=0
until [ -S /dev/log ] || [ "$i" -ge 200 ]; do sleep 0.1; i=$((i + 1)); done
[ -S /dev/log ] || { echo "systemctl stand-in: rsyslogd made no /dev/log" >&2; exit 1; }
EOF
cat >"$WALK/bin/scp" <<'EOF'
#!/bin/sh
# scp SOURCE TARGET, either of them root@NAME:/etc/...: that machine's /etc.
[ $# -eq 2 ] || { echo "scp stand-in: SOURCE TARGET" >&2; exit 1; }
where() {
  case $1 in
    root@*.example.org:/etc/*)
      name=${1#root@}
      machine=${name%%.*}
      path=${name#*:}
      echo "$WALK/$machine$path"
      ;;
    *:*) echo "scp stand-in: no machine for $1" >&2; return 1 ;;
    *) echo "$1" ;;
  esac
}
from=$(where "$1") && to=$(where "$2") && cp "$from" "$to"
EOF
if [ "${RECIPE_APT:-}" != real ]; then
  cat >"$WALK/bin/apt-get" <<'EOF'
#!/bin/sh
# apt-get install -y PACKAGE...: each must be installed already.
[ "$1 $2" = "install -y" ] || { echo "apt-get stand-in: only 'install -y', not '$*'" >&2; exit 1; }
shift 2
for package do
  dpkg-query -W -f '${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "apt-get stand-in: $package is not installed" >&2; exit 1; }
  echo "$package is already installed"
done
EOF
fi
chmod 0755 "$WALK"/bin/*

# A machine: its own copy of /etc (with the fleet's names in /etc/hosts)
# and fresh /root, /run, /var/log, /var/spool/rsyslog and /dev, the package's
# documentation directory holding the examples, and a host name; a process
# holds its namespaces for the steps to enter.
machine() {
  name=$1 root=$WALK/$1
  mkdir -p "$root"
  cp -a /etc "$root/etc"
  echo "127.0.0.1 collector.example.org web1.example.org" >>"$root/etc/hosts"
  mkdir -p "$root/doc/tov-privileged-cmd/examples"
  cp "$examples"/* "$root/doc/tov-privileged-cmd/examples/"
  cp "$readme" "$root/doc/tov-privileged-cmd/README.md"
  setpriv --pdeathsig KILL unshare --mount --uts -- sh -c '
    set -e
    root=$1 name=$2
    mount --make-rprivate /
    hostname "$name"
    mount --bind "$root/etc" /etc
    mount -t tmpfs -o mode=0700 root /root
    for dir in /run /var/log /var/spool/rsyslog; do mkdir -p "$dir"; mount -t tmpfs -o mode=0755 run "$dir"; done
    mount --bind "$root/doc" /usr/share/doc
    # Nothing of the kernel log: imklog of the default configuration reads nothing.
    mount --bind /dev/null /proc/kmsg
    mkdir "$root/hostdev"
    mount --bind /dev "$root/hostdev"
    mount -t tmpfs -o mode=0755 dev /dev
    for node in null zero random urandom tty; do : >"/dev/$node"; mount --bind "$root/hostdev/$node" "/dev/$node"; done
    umount "$root/hostdev"
    echo ready >"$root/ready"
    exec sleep 3600' sh "$root" "$name" &
  echo $! >"$WALK/$1.pid"
  i=0
  until [ -f "$root/ready" ] || [ "$i" -ge 100 ]; do sleep 0.1; i=$((i + 1)); done
  [ -f "$root/ready" ] || fail "machine $1 did not come up"
}
machine collector
machine web1
stop_machines() {
  for m in collector web1; do
    pid=$(cat "$WALK/$m.pid" 2>/dev/null) || continue
    nsenter --target "$pid" --mount --uts -- sh -c '[ -f /run/rsyslogd.pid ] && kill "$(cat /run/rsyslogd.pid)"' 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
}
trap stop_machines EXIT
trap 'exit 1' INT TERM

# step MACHINE FILE: the block typed into root's bash on the machine, in
# root's home, each line shown as typed (bash -v), then what it printed.
step() {
  echo "=== on $1: $(head -n 1 "$2")"
  nsenter --target "$(cat "$WALK/$1.pid")" --mount --uts -- \
    env -i HOME=/root PATH="$WALK/bin:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
    WALK="$WALK" bash -c 'cd /root && exec bash -e -v' <"$2" 2>&1 || fail "the step failed on $1: $(head -n 1 "$2")"
}
step collector "$WALK/step1"
step collector "$WALK/step2"
step web1 "$WALK/step2.web1"
step collector "$WALK/step3"
step collector "$WALK/step3.web1"
step collector "$WALK/step4"
step web1 "$WALK/step5"
# The record needs a moment to travel: at most 30 s.
seen_on() {
  i=0
  until nsenter --target "$(cat "$WALK/$1.pid")" --mount --uts -- grep -r -q -s -F "$2" /var/log/hosts; do
    i=$((i + 1))
    [ "$i" -le 300 ] || return 1
    sleep 0.1
  done
}
seen_on collector "tov forwarding check from web1" || true
step collector "$WALK/step6" >"$WALK/step6.out" || { cat "$WALK/step6.out"; exit 1; }
cat "$WALK/step6.out"
grep -q '^/var/log/hosts/web1/auth.log:.* web1 root: tov forwarding check from web1$' "$WALK/step6.out" ||
  fail "the record did not arrive in /var/log/hosts/web1/auth.log"
grep -q '^-rw-r----- 1 root adm .* /var/log/hosts/web1/auth.log$' "$WALK/step6.out" ||
  fail "/var/log/hosts/web1/auth.log is not root:adm 0640"

# The renewal, as README describes it: the expiry check and a new request
# for the same key on web1, step 3 on the CA, a restart, and a record that
# arrives.
step web1 "$WALK/step7"
step web1 "$WALK/step8"
cp "$WALK/web1/etc/rsyslog-tls/host.pem" "$WALK/host.pem.old"
step collector "$WALK/step3.web1"
cmp -s "$WALK/host.pem.old" "$WALK/web1/etc/rsyslog-tls/host.pem" && fail "step 3 did not replace web1's certificate"
cat >"$WALK/restart" <<'EOF'
# Renewal on web1: the restart, and a record.
systemctl restart rsyslog
logger -p authpriv.notice "tov forwarding check after the renewal"
EOF
step web1 "$WALK/restart"
seen_on collector "tov forwarding check after the renewal" || true
cat >"$WALK/renewed" <<'EOF'
# Renewal: the record on the collector.
grep -r "tov forwarding check after the renewal" /var/log/hosts/
EOF
step collector "$WALK/renewed" >"$WALK/renewed.out" || { cat "$WALK/renewed.out"; exit 1; }
cat "$WALK/renewed.out"
grep -q '^/var/log/hosts/web1/auth.log:.* tov forwarding check after the renewal$' "$WALK/renewed.out" ||
  fail "no record arrived after the renewal"
echo "README's recipe, followed as typed: the record arrived, before and after the renewal"
