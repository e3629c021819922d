#!/bin/sh
# The same source tree gives the same Debian package and the same RPM, byte
# for byte. The packages of this build are compared with those of a second
# build of the same tree with the same settings, made afterwards in another directory, under
# another umask, and packed by a plain `cpack` without SOURCE_DATE_EPOCH, so
# both take their time stamps from the last commit. On a difference it names
# the .deb member and the files inside it that differ (and runs diffoscope
# where it is installed).
#   reproducible_test.sh SOURCE_DIR BUILD_DIR SETTINGS_FILE GENERATOR
# SETTINGS_FILE is the initial cache that the build wrote with its own
# settings. The second build has no tests and builds only what the package
# holds.
set -eu
src=$1
build=$2
settings=$3
generator=$4
unset SOURCE_DATE_EPOCH
# Both packages take the time of the last commit: one made while the test
# runs would give the second another.
last_commit() { git -C "$src" rev-parse -q --verify HEAD 2>/dev/null || true; }
commit_before=$(last_commit)

. "$(dirname "$0")/testlib.sh"

# package NAME BUILD_DIR: cpack's .deb of BUILD_DIR, in $tmp/NAME; prints its
# path.
package() {
  build_deb "$2" "$tmp/$1"
  echo "$deb"
}

# describe_difference A B: which members of the two packages differ, and for
# a tar member, which entries and files.
describe_difference() {
  for side in a b; do
    mkdir "$tmp/$side.ar"
    if [ "$side" = a ]; then deb=$1; else deb=$2; fi
    (cd "$tmp/$side.ar" && ar x "$deb" && ar tv "$deb") >"$tmp/$side.members" 2>&1
  done
  if ! cmp -s "$tmp/a.members" "$tmp/b.members"; then
    echo "the member lists differ:"
    diff "$tmp/a.members" "$tmp/b.members" || true
  fi
  for member in $(ar t "$1"); do
    a=$tmp/a.ar/$member
    b=$tmp/b.ar/$member
    if [ ! -f "$b" ]; then
      echo "member $member: missing from the second package"
      continue
    fi
    cmp -s "$a" "$b" && continue
    echo "member $member differs"
    case $member in
      *.tar*) ;;
      *) continue ;;
    esac
    for side in a b; do
      mkdir "$tmp/$side.tar"
      tar -xf "$tmp/$side.ar/$member" -C "$tmp/$side.tar"
      (cd "$tmp/$side.tar" && tar -tvf "$tmp/$side.ar/$member" --full-time --numeric-owner) \
        >"$tmp/$side.list"
    done
    if ! cmp -s "$tmp/a.list" "$tmp/b.list"; then
      echo "  entries (name, mode, owner, size, time) of $member:"
      diff "$tmp/a.list" "$tmp/b.list" | sed 's/^/    /' || true
    fi
    (cd "$tmp/a.tar" && find . -type f) | sort | while read -r file; do
      cmp -s "$tmp/a.tar/$file" "$tmp/b.tar/$file" || echo "  file $file differs"
    done
    rm -rf "$tmp/a.tar" "$tmp/b.tar"
  done
  if command -v diffoscope >/dev/null 2>&1; then
    diffoscope --text "$tmp/diffoscope.txt" "$1" "$2" >/dev/null 2>&1 || true
    head -n 200 "$tmp/diffoscope.txt"
  fi
}

# The first package: this build, packed under the usual umask.
first=$(umask 022 && package first "$build")

# The second build: later, elsewhere, under umask 077, whose directories
# and temporary files CPack would otherwise copy into the package.
second_build=$tmp/second-build
(
  umask 077
  cmake -S "$src" -B "$second_build" -G "$generator" -C "$settings" -DBUILD_TESTING=OFF \
    >"$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; exit 1; }
  cmake --build "$second_build" --parallel 2 >"$tmp/build.log" 2>&1 ||
    { tail -n 50 "$tmp/build.log" >&2; exit 1; }
) || { echo "FAIL: the second build failed" >&2; exit 1; }
second=$(umask 077 && package second "$second_build")
if [ "$(last_commit)" != "$commit_before" ]; then
  echo "FAIL: a commit was made in $src while the test ran: run it again" >&2
  exit 1
fi

# The files written at build time carry neither a directory of either build
# or of the source, nor the date.
for file in "$second_build/man/tov_privileged_cmd.1" "$second_build"/completions/*; do
  [ -f "$file" ] || continue
  for text in "$second_build" "$build" "$src" "$(date -u +%Y-%m-%d)" "$(LC_ALL=C date -u '+%B %Y')"; do
    if grep -qF -- "$text" "$file"; then
      fail "$file holds '$text'"
    fi
  done
done

# Every time stamp in the package is the last commit's.
if commit_time=$(git -C "$src" log -1 --format=%ct 2>/dev/null) && command -v dpkg-deb >/dev/null 2>&1; then
  want=$(date -u -d "@$commit_time" '+%Y-%m-%d %H:%M:%S')
  { dpkg-deb --fsys-tarfile "$first"; } | TZ=UTC tar -tv --full-time >"$tmp/data.list"
  { dpkg-deb --ctrl-tarfile "$first"; } | TZ=UTC tar -tv --full-time >"$tmp/control.list"
  odd=$(cat "$tmp/data.list" "$tmp/control.list" | grep -vF " $want ") || true
  [ -z "$odd" ] || fail "time stamps other than the last commit's ($want): $odd"
fi

# same A B: whether the two packages are byte for byte the same; says so
# with their sha256 and the times of the two builds.
same() {
  cmp -s "$1" "$2" || return 1
  echo "identical packages, sha256 $(sha256sum "$1" | cut -d' ' -f1): $(basename "$1")"
  echo "  $build ($(stat -c %y "$build/tov_privileged_cmd" | cut -d. -f1))"
  echo "  $second_build ($(stat -c %y "$second_build/tov_privileged_cmd" | cut -d. -f1))"
}
if ! same "$first" "$second"; then
  fail "the two packages differ: $first $second"
  describe_difference "$first" "$second"
fi

# The RPMs of the two builds, where rpmbuild is installed. On a difference,
# rpm's view of each: header and files with their digests, modes and times.
if command -v rpmbuild >/dev/null 2>&1; then
  (umask 022 && build_package RPM "$build" "$tmp/first-rpm")
  (umask 077 && build_package RPM "$second_build" "$tmp/second-rpm")
  first_rpm=$(echo "$tmp"/first-rpm/*.rpm)
  second_rpm=$(echo "$tmp"/second-rpm/*.rpm)
  if ! same "$first_rpm" "$second_rpm"; then
    fail "the two RPMs differ: $first_rpm $second_rpm"
    for side in first second; do
      rpm -qp --xml "$tmp/$side-rpm"/*.rpm >"$tmp/$side.rpm.xml" 2>&1 || true
    done
    diff "$tmp/first.rpm.xml" "$tmp/second.rpm.xml" | head -n 100 || true
  fi
elif [ -n "${CI:-}" ]; then
  fail "CI must have rpmbuild (tools/test.sh installs it)"
else
  echo "SKIP RPM comparison: rpmbuild is not installed"
fi
passed "reproducible package: ok"
