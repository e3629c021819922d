#!/bin/sh
# `cmake --install` into a staging directory lays down the tool owned by root
# and the group that may run it, set-user-id, mode 4750, and nothing else
# set-user-id or writable by others; the manual page; the documents; and the
# completion scripts the build wrote.
#   install_test.sh BUILD_DIR GROUP
set -eu
build=$1
group=$2
. "$(dirname "$0")/testlib.sh"

# install DESTDIR [cmake -P options...]: the whole install, into DESTDIR/usr.
install_into() {
  dest=$1
  shift
  if [ $# -eq 0 ]; then
    DESTDIR=$dest cmake --install "$build" --prefix /usr >"$dest.log" 2>&1
  else
    DESTDIR=$dest cmake -DCMAKE_INSTALL_PREFIX=/usr "$@" -P "$build/cmake_install.cmake" \
      >"$dest.log" 2>&1
  fi || {
    cat "$dest.log" >&2
    echo "FAIL: install into $dest failed" >&2
    exit 1
  }
}

# check_tool DESTDIR OWNER: the installed tool's owner and mode.
check_tool() {
  tool=$1/usr/bin/tov_privileged_cmd
  if [ ! -f "$tool" ] || [ -L "$tool" ]; then
    fail "$tool is not a regular file"
    return
  fi
  got=$(stat -c '%a %U:%G' "$tool")
  [ "$got" = "4750 $2" ] || fail "$tool: mode and owner '$got', want '4750 $2'"
  odd=$(find "$1" \( -perm /6000 -o -perm -0002 \) ! -type l ! -path "$tool")
  [ -z "$odd" ] || fail "set-id or writable by others: $odd"
}

if [ "$(id -u)" != 0 ]; then
  # Only the mode can be checked: the tool is left to the packager.
  install_into "$tmp/user"
  got=$(stat -c %a "$tmp/user/usr/bin/tov_privileged_cmd")
  [ "$got" = 750 ] || fail "non-root install: mode $got, want 750"
  grep -q "packager must make it owned by root" "$tmp/user.log" || fail "no warning for the packager"
  passed "not root: ownership and the set-user-id bit are not checked"
fi

install_into "$tmp/root"
if getent group "$group" >/dev/null; then
  check_tool "$tmp/root" "root:$group"
else
  check_tool "$tmp/root" "root:root"
fi

# The group as chown gives it, not only root's own; and a group this machine
# lacks leaves a staged tool to root alone.
if getent group daemon >/dev/null; then
  install_into "$tmp/daemon" -DTOV_INSTALL_GROUP=daemon
  check_tool "$tmp/daemon" "root:daemon"
fi
install_into "$tmp/absent" -DTOV_INSTALL_GROUP=tov-no-such-group
check_tool "$tmp/absent" "root:root"
grep -q "does not exist" "$tmp/absent.log" || fail "no warning for a missing group"

man=$tmp/root/usr/share/man/man1/tov_privileged_cmd.1
if [ -f "$man.gz" ]; then
  gzip -dc "$man.gz" | cmp -s - "$build/man/tov_privileged_cmd.1" ||
    fail "$man.gz is not the page the build wrote"
elif [ -f "$man" ]; then
  cmp -s "$man" "$build/man/tov_privileged_cmd.1" || fail "$man is not the page the build wrote"
else
  fail "no manual page under $tmp/root/usr/share/man/man1"
fi

# The documents an administrator reads on the host.
for doc in README.md SECURITY.md; do
  cmp -s "$tmp/root/usr/share/doc/tov-privileged-cmd/$doc" "$(dirname "$0")/../$doc" ||
    fail "$doc not installed in /usr/share/doc/tov-privileged-cmd"
done
check=$tmp/root/usr/share/doc/tov-privileged-cmd/examples/tov-audit-check
[ "$(stat -c %a "$check" 2>/dev/null)" = 755 ] && cmp -s "$check" "$(dirname "$0")/examples/tov-audit-check" ||
  fail "examples/tov-audit-check not installed with mode 755"

if [ ! -d "$build/completions" ]; then
  echo "SKIP completion check: the build wrote no completion scripts ($build/completions)"
else
  for name in tov_privileged_cmd _tov_privileged_cmd tov_privileged_cmd.fish; do
    found=$(find "$tmp/root/usr/share" -type f -name "$name" ! -path '*/man/*')
    if [ -z "$found" ]; then
      fail "completion script $name not installed"
    elif ! cmp -s "$found" "$build/completions/$name"; then
      fail "installed $found differs from the build's"
    fi
  done
fi

passed "install layout: ok"
