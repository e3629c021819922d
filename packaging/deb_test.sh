#!/bin/sh
# Builds the Debian package of this build, checks its fields and contents,
# then installs it on this machine, checks who may run the tool, and removes
# it; once more with an administrator's dpkg-statoverride entry, which the
# package must leave alone.
#   deb_test.sh BUILD_DIR GROUP TOOL_PATH
# It changes the system (package tov-privileged-cmd, and for a moment a
# stat override for TOOL_PATH), so it runs only as root with dpkg, and
# insists on running when CI is set.
set -eu
build=$1
group=$2
tool=$3
pkg=tov-privileged-cmd
source=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/testlib.sh"

if [ "$(id -u)" != 0 ] || ! command -v dpkg >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: CI must run this test as root on a system with dpkg" >&2
    exit 1
  fi
  skip "installs a package: needs root and dpkg"
fi
# Never clobber a tool installed by other means, or an administrator's entry.
if [ -e "$tool" ] && ! dpkg -S "$tool" >/dev/null 2>&1; then
  skip "$tool exists and belongs to no package"
fi
existing=$(dpkg-statoverride --list "$tool" 2>/dev/null || true)
if [ "$existing" = "root root 4710 $tool" ]; then
  # Left by a run of this test that was killed before it cleaned up.
  dpkg-statoverride --remove "$tool"
elif [ -n "$existing" ]; then
  skip "an administrator's stat override for $tool exists: $existing"
fi

override=
on_exit() {
  dpkg -P "$pkg" >/dev/null 2>&1 || true
  if [ -n "$override" ]; then dpkg-statoverride --remove "$tool" >/dev/null 2>&1 || true; fi
}
# An earlier run that failed half-way may have left the package behind.
dpkg -P "$pkg" >/dev/null 2>&1 || true

build_deb "$build" "$tmp/pkg"

# Fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$pkg" ] || fail "Package: $(field Package)"
[ "$(field Section)" = admin ] || fail "Section: $(field Section)"
field Depends | tr ',' '\n' | sed 's/^ *//' | grep -q '^sudo\( \|$\)' || fail "Depends lacks sudo: $(field Depends)"
# tov_helper's interpreter: python3, recommended; the command named python
# (its default, --py python) is python-is-python3's on Debian, which is only
# suggested: Debian asks that no package depend on it or recommend it.
has_relation() { field "$1" | tr ',' '\n' | sed 's/^ *//' | grep -q "^$2\\( \\|\$\\)"; }
has_relation Recommends python3 || fail "Recommends lacks python3: $(field Recommends)"
has_relation Suggests python-is-python3 || fail "Suggests lacks python-is-python3: $(field Suggests)"
for relation in Depends Pre-Depends Recommends; do
  if field "$relation" | grep -q 'python-is-python'; then fail "$relation names python-is-python3"; fi
done
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# The extended description (after the summary), as a reader sees it.
long_description() { field Description | tail -n +2 | sed -e 's/^ //' -e 's/^\.$//'; }
unfilled_at=$(long_description | unfilled)
[ -z "$unfilled_at" ] || fail "Description not filled: $unfilled_at: $(long_description)"

# Contents: the tool set-user-id root, nothing else set-id or writable by
# others, the manual page and the completion scripts.
dpkg-deb -c "$deb" >"$tmp/contents"
grep -q "^-rwsr-x--- root/[^ ]* .* \.$tool\$" "$tmp/contents" ||
  fail "tool not -rwsr-x--- root: $(grep -F "$tool" "$tmp/contents" || echo missing)"
odd=$(grep -v "\.$tool\$" "$tmp/contents" | awk 'substr($1, 1, 1) != "l" && $1 ~ /[sS]|^........w/')
[ -z "$odd" ] || fail "set-id or writable by others: $odd"
grep -q '\./usr/share/man/man1/tov_privileged_cmd\.1\(\.gz\)\{0,1\}$' "$tmp/contents" || fail "no manual page"
if [ -d "$build/completions" ]; then
  for name in tov_privileged_cmd _tov_privileged_cmd tov_privileged_cmd.fish; do
    grep -q "^-.* \./usr/share/.*/$name\$" "$tmp/contents" || fail "no completion script $name"
  done
else
  echo "SKIP completion check: the build wrote no completion scripts"
fi
dpkg-deb --ctrl-tarfile "$deb" | tar -tvf - | grep -q '^-rwxr-xr-x .* \./postinst$' ||
  fail "no executable postinst"

# The documentation directory: the tree's README and SECURITY, compressed
# as Debian compresses documents over 4 KiB, and a changelog that dpkg reads
# as this package's own version.
mkdir "$tmp/root"
dpkg-deb -x "$deb" "$tmp/root"
page_names_files "$tmp/root"
doc=$tmp/root/usr/share/doc/$pkg
for name in README.md SECURITY.md; do
  if [ -f "$doc/$name.gz" ]; then
    gzip -dc "$doc/$name.gz" | cmp -s - "$source/$name" || fail "$name.gz is not the tree's $name"
  else
    fail "no /usr/share/doc/$pkg/$name.gz: $(ls "$doc")"
  fi
done
# The auditor's check beside the examples: executable, and not compressed.
check=$doc/examples/tov-audit-check
[ -x "$check" ] && cmp -s "$check" "$source/packaging/examples/tov-audit-check" ||
  fail "no executable examples/tov-audit-check as in the tree: $(ls -l "$doc/examples")"
if command -v dpkg-parsechangelog >/dev/null 2>&1; then
  gzip -dc "$doc/changelog.Debian.gz" >"$tmp/changelog"
  parsed() { dpkg-parsechangelog -l "$tmp/changelog" -S "$1" 2>>"$tmp/parse.err"; }
  [ "$(parsed Version)" = "$(field Version)" ] ||
    fail "changelog.Debian version '$(parsed Version)', the package's '$(field Version)': $(cat "$tmp/parse.err")"
  [ "$(parsed Source)" = "$pkg" ] || fail "changelog.Debian names '$(parsed Source)'"
  upstream=$(field Version | sed 's/-[^-]*$//')
  parsed Changes | grep "^  \* " | grep -qF -- " $upstream" ||
    fail "changelog.Debian has no entry for the version: $(cat "$tmp/changelog")"
  [ ! -s "$tmp/parse.err" ] || fail "dpkg-parsechangelog: $(cat "$tmp/parse.err")"
elif [ -n "${CI:-}" ]; then
  fail "CI must have dpkg-parsechangelog (dpkg-dev; tools/test.sh installs it)"
else
  echo "SKIP changelog check: dpkg-parsechangelog (dpkg-dev) is not installed"
fi

# install: dpkg -i, or fail with its output.
install_package() {
  if ! dpkg -i "$deb" >"$tmp/dpkg.log" 2>&1; then
    cat "$tmp/dpkg.log" >&2
    fail "dpkg -i failed"
    return 1
  fi
}
# remove: dpkg -r, and nothing of the package left.
remove_package() {
  dpkg -r "$pkg" >"$tmp/dpkg.log" 2>&1 || { cat "$tmp/dpkg.log" >&2; fail "dpkg -r failed"; }
  [ ! -e "$tool" ] || fail "$tool left after dpkg -r"
  state=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || echo not-installed)
  [ "$state" = not-installed ] || fail "package state after dpkg -r: $state"
}

if install_package; then
  # The package creates the group if this machine lacked it.
  gid=$(getent group "$group" | cut -d: -f3)
  outsider=65534
  [ "$gid" != "$outsider" ] || outsider=65533
  got=$(stat -c '%a %U:%G' "$tool")
  [ "$got" = "4750 root:$group" ] || fail "installed tool: '$got', want '4750 root:$group'"
  [ -f /usr/share/man/man1/tov_privileged_cmd.1.gz ] || [ -f /usr/share/man/man1/tov_privileged_cmd.1 ] ||
    fail "manual page not installed"

  # A member of the group (an unprivileged user with it as a supplementary
  # group) runs the tool; anyone else is refused by the kernel. setpriv holds
  # root's capabilities until its own exec, so a shell started without them
  # makes the exec that is checked.
  as_member() { setpriv --reuid=65534 --regid=65534 --groups="$gid" /bin/sh -c 'exec "$@"' sh "$@"; }
  as_outsider() { setpriv --reuid=65534 --regid="$outsider" --clear-groups /bin/sh -c 'exec "$@"' sh "$@"; }
  if ! as_member "$tool" --help >"$tmp/out" 2>&1 || ! grep -q '^Usage:' "$tmp/out"; then
    fail "a member of $group cannot run the tool: $(cat "$tmp/out")"
  fi
  status=0
  as_outsider "$tool" --help >"$tmp/out" 2>&1 || status=$?
  if [ "$status" -ne 126 ] || ! grep -q 'Permission denied' "$tmp/out"; then
    fail "an outsider was not refused (status $status): $(cat "$tmp/out")"
  fi

  # The member reaches, through the tool, a file it cannot reach itself:
  # the tool really runs as root.
  if findmnt -n -o OPTIONS -T "$tool" 2>/dev/null | grep -q nosuid; then
    echo "SKIP privilege check: $tool is on a nosuid mount"
  else
    mkdir -m 0700 "$tmp/secret"
    : >"$tmp/secret/file"
    status=0
    as_member test -e "$tmp/secret/file" || status=$?
    [ "$status" -ne 0 ] || fail "the member can see $tmp/secret/file without the tool"
    status=0
    as_member "$tool" test --path "$tmp/secret/file" >"$tmp/out" 2>&1 || status=$?
    [ "$status" -eq 0 ] || fail "the tool did not run as root for the member (status $status): $(cat "$tmp/out")"
  fi
  remove_package
  # With no configuration files, dpkg -r leaves nothing for dpkg -P, which
  # then only warns, as README says.
  purge_warning="ignoring request to remove $pkg which isn't installed"
  dpkg -P "$pkg" >"$tmp/dpkg.log" 2>&1 || fail "dpkg -P after dpkg -r failed: $(cat "$tmp/dpkg.log")"
  grep -qF "$purge_warning" "$tmp/dpkg.log" || fail "dpkg -P after dpkg -r: $(cat "$tmp/dpkg.log")"
  tr -s ' \n' '  ' <"$source/README.md" | grep -qF "\"$purge_warning\"" ||
    fail "README does not quote dpkg -P's warning \"$purge_warning\""
fi

# An administrator's override wins over the package's own choice.
dpkg-statoverride --add root root 4710 "$tool"
override=yes
if install_package; then
  got=$(stat -c '%a %U:%G' "$tool")
  [ "$got" = "4710 root:root" ] || fail "with a stat override: '$got', want '4710 root:root'"
  remove_package
fi

passed "Debian package: ok"
