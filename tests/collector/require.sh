# What the collector tests need, sourced before they make their namespaces:
#   require_fleet_tools PROGRAM...
# checks for root, rsyslogd with RELP (omrelp and imrelp of rsyslog-relp)
# and each PROGRAM. Without them the test is skipped (exit 77), and fails
# under CI (CI=true), where tools/test.sh installs them.
require_fleet_tools() {
  missing=
  [ "$(id -u)" -eq 0 ] || missing="$missing root"
  [ -x "${RSYSLOGD:-/usr/sbin/rsyslogd}" ] || missing="$missing rsyslogd"
  for module in omrelp imrelp; do
    [ -n "$(find /usr/lib -name "$module.so" -path '*rsyslog*' 2>/dev/null | head -n 1)" ] ||
      missing="$missing $module"
  done
  for program do
    command -v "$program" >/dev/null 2>&1 || missing="$missing $program"
  done
  [ -z "$missing" ] && return 0
  if [ "${CI:-}" = true ]; then
    echo "FAIL: missing:$missing (apt-get install rsyslog rsyslog-relp openssl iproute2 util-linux)" >&2
    exit 1
  fi
  echo "SKIP: missing:$missing" >&2
  exit 77
}
