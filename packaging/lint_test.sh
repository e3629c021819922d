#!/bin/sh
# Builds both packages of this build and runs the distributions' linters on
# them: lintian on the .deb, with the experimental and pedantic checks shown,
# fails on any error, warning or experimental finding that the package's
# overrides do not name, rpmlint with packaging/rpmlintrc on any error or
# warning that its filters do not name. What they still report is printed. Every override and filter carries its reason
# in a comment. Then the licence notices: Built-Using and the copyright file
# name the source packages and versions of the libraries this machine links
# into the tool, and the licence texts shipped are this machine's.
#   lint_test.sh BUILD_DIR PACKAGING_SOURCE_DIR CXX_COMPILER
set -eu
build=$1
source=$2
compiler=$3
. "$(dirname "$0")/testlib.sh"

for tool in lintian rpmlint rpmbuild dpkg-deb; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    if [ -n "${CI:-}" ]; then
      echo "FAIL: CI must have $tool (tools/test.sh installs it)" >&2
      exit 1
    fi
    skip "$tool is not installed"
  fi
done

# Each override or filter line follows a comment (its reason) or another
# line of the same group.
reasons_given() {
  awk -v file="$1" -v rule="$2" '
    /^#/ { reason = 1; next }
    /^[ \t]*$/ { reason = 0; next }
    $0 ~ rule && !reason { print file ":" NR ": no reason given: " $0; bad = 1 }
    END { exit bad }' "$1" >&2 || fail "$1 has a line without its reason"
}
reasons_given "$source/lintian-overrides" '^tov-privileged-cmd:'
reasons_given "$source/rpmlintrc" '^addFilter'

build_package DEB "$build" "$tmp/deb"
deb=$package
build_package RPM "$build" "$tmp/rpm"
rpm=$package

# Its findings go to standard output, overridden ones too (O:, after the
# reason), the experimental checks' too (X:, whatever their severity) and
# the pedantic ones (P:); run as root it says so on standard error. An
# error, a warning or an experimental finding that is not overridden fails
# the test.
status=0
lintian --fail-on none --display-info --display-experimental --pedantic --show-overrides "$deb" \
  >"$tmp/lintian" 2>"$tmp/lintian.err" || status=$?
grep -v '^running with root privileges' "$tmp/lintian.err" >&2 || true
echo "lintian $(basename "$deb"):"
sed 's/^/  /' "$tmp/lintian"
[ "$status" -eq 0 ] || fail "lintian failed (status $status)"
if grep -q '^[EWX]: ' "$tmp/lintian"; then
  fail "lintian: $(grep '^[EWX]: ' "$tmp/lintian")"
fi

rpmlint -r "$source/rpmlintrc" "$rpm" >"$tmp/rpmlint" 2>&1 || true
echo "rpmlint $(basename "$rpm"):"
grep -E ': [EWI]: |packages and' "$tmp/rpmlint" | sed 's/^/  /'
grep -q 'packages and 0 specfiles checked' "$tmp/rpmlint" || fail "rpmlint did not run: $(cat "$tmp/rpmlint")"
# Every filter is used, whatever the build's group (an unused one is an
# error of rpmlint's own), and nothing else is reported.
if grep ': [EW]: ' "$tmp/rpmlint" >"$tmp/rpmlint.findings"; then
  fail "rpmlint: $(cat "$tmp/rpmlint.findings")"
fi
grep -q ' 0 errors, 0 warnings' "$tmp/rpmlint" || fail "rpmlint: $(tail -n 1 "$tmp/rpmlint")"

# The licence notices, against what this machine has: for each library in
# the static tool, the Debian source package of the archive linked.
mkdir "$tmp/root"
dpkg-deb -x "$deb" "$tmp/root"
doc=$tmp/root/usr/share/doc/tov-privileged-cmd
built_using=$(dpkg-deb -f "$deb" Built-Using)
source_of() {
  owner=$(dpkg -S "$(realpath "$1")" 2>/dev/null | cut -d: -f1) || return 1
  dpkg-query -W -f='${source:Package} (= ${source:Version})' "$owner"
}
if file "$tmp/root/usr/bin/tov_privileged_cmd" | grep -q 'static-pie linked'; then
  set -- libnettle.a libgmp.a libc.a libstdc++.a libgcc_eh.a
else
  echo "SKIP: the tool is linked dynamically; only Nettle and GMP are checked"
  set -- libnettle.a libgmp.a
fi
for archive in "$@"; do
  case $archive in
    libnettle.a | libgmp.a) path=$(dpkg -L nettle-dev libgmp-dev 2>/dev/null | grep "/$archive\$" | head -n 1) ;;
    *) path=$("$compiler" -print-file-name="$archive") ;;
  esac
  if ! linked=$(source_of "$path"); then
    fail "no Debian package holds $archive ($path)"
    continue
  fi
  case ", $built_using, " in
    *", $linked, "*) ;;
    *) fail "Built-Using lacks $linked ($archive): $built_using" ;;
  esac
  grep -qF "Debian source package $linked:" "$doc/copyright" ||
    fail "copyright does not name $linked ($archive)"
done
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' ||
  fail "copyright is not in the machine-readable format"
for text in GPL-2 GPL-3 LGPL-2.1 LGPL-3; do
  cmp -s "$doc/$text" "/usr/share/common-licenses/$text" || fail "$text not shipped as this machine has it"
done
grep -q 'GCC RUNTIME LIBRARY EXCEPTION' "$doc/GCC-exception-3.1" || fail "GCC's runtime library exception not shipped"
cmp -s "$doc/LICENSE" "$source/../LICENSE" || echo "NOTE: LICENSE is not the tree's (TOV_PACKAGE_LICENSE_FILE)"
# gzip -9n: no file name (flag 0x08) and no time in the header.
header=$(od -An -tx1 -N8 "$doc/changelog.Debian.gz" | tr -d ' \n')
case $header in
  1f8b08[0-7]00000000*) ;;
  *) fail "changelog.Debian.gz carries a name or a time: $header" ;;
esac

passed "lintian and rpmlint: ok"
