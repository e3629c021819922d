#!/bin/sh
# Builds the RPM of this build and checks what rpm makes of it: its fields,
# its weak dependencies, that it is not relocatable, the tool's declared
# owner, group and mode, the files (the documents too) and the directories
# it owns, and its post-install step. Then installs it into a scratch root
# (rpm --root, its own database) and removes it again. The scratch root has
# no shell, so the post-install step is run apart, on this machine, against
# the tool as the scratch install left it, for a group that does not exist
# yet; and once more after an administrator's change, which it must leave.
#   rpm_test.sh BUILD_DIR GROUP TOOL_PATH
# The step run apart creates a group on this machine for a moment, so that
# part runs only as root.
set -eu
build=$1
group=$2
tool=$3
name=tov-privileged-cmd
source=$(cd "$(dirname "$0")/.." && pwd)
. "$(dirname "$0")/testlib.sh"

if ! command -v rpmbuild >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "FAIL: CI must have rpm (tools/test.sh installs it)" >&2
    exit 1
  fi
  skip "rpmbuild is not installed"
fi

build_package RPM "$build" "$tmp/pkg"
rpm=$package
query() { rpm -qp --qf "$1" "$rpm" 2>/dev/null; }

# The file name and fields.
want_file="$(query '%{NAME}-%{VERSION}-%{RELEASE}.%{ARCH}.rpm')"
[ "$(basename "$rpm")" = "$want_file" ] || fail "file name $(basename "$rpm"), want $want_file"
[ "$(query '%{NAME}')" = "$name" ] || fail "Name: $(query '%{NAME}')"
for tag in SUMMARY DESCRIPTION LICENSE URL PACKAGER VENDOR; do
  value=$(query "%{$tag}")
  case $value in
    "" | "(none)" | unknown | *CPack*) fail "$tag: '$value'" ;;
  esac
done
unfilled_at=$(query '%{DESCRIPTION}' | unfilled)
[ -z "$unfilled_at" ] || fail "Description not filled: $unfilled_at: $(query '%{DESCRIPTION}')"
rpm -qp --requires "$rpm" 2>/dev/null | grep -q '^sudo$' || fail "Requires lacks sudo"
# A static tool needs nothing of the host's loader or libraries: rpm derives
# no requirement from it (rtld(GNU_HASH), a library's soname).
if [ -f "$build/tov_privileged_cmd" ] && file "$build/tov_privileged_cmd" | grep -q 'static-pie linked'; then
  derived=$(rpm -qp --requires "$rpm" 2>/dev/null | grep -E '^rtld\(|\.so(\.[0-9]+)*(\(|$)') || true
  [ -z "$derived" ] || fail "requirements derived from the static tool: $derived"
fi
# Weak dependencies, as the .deb's: python3 recommended, and the command
# named python (tov_helper's default) only suggested.
rpm -qp --recommends "$rpm" 2>/dev/null | grep -qx 'python3' ||
  fail "Recommends lacks python3: $(rpm -qp --recommends "$rpm" 2>&1)"
rpm -qp --suggests "$rpm" 2>/dev/null | grep -qx '/usr/bin/python' ||
  fail "Suggests lacks /usr/bin/python: $(rpm -qp --suggests "$rpm" 2>&1)"
# The tool's paths are compiled in: the package may not be installed
# elsewhere.
[ -z "$(query '[%{PREFIXES}\n]')" ] || fail "relocatable: Relocations $(query '[%{PREFIXES} ]')"

# Files: the tool set-user-id root with its group, nothing else set-id or
# writable by others; the manual page, the completions where the shells of
# RPM distributions read them, the licence texts as %license; and no
# directory that the system or the shells own.
query '[%{FILEMODES:perms} %{FILEUSERNAME} %{FILEGROUPNAME} %{FILENAMES}\n]' >"$tmp/files"
grep -qx -- "-rwsr-x--- root $group $tool" "$tmp/files" ||
  fail "tool not -rwsr-x--- root $group: $(grep -F " $tool" "$tmp/files" || echo missing)"
odd=$(grep -v " $tool\$" "$tmp/files" | awk 'substr($1, 1, 1) != "l" && $1 ~ /[sS]|^........w/') || true
[ -z "$odd" ] || fail "set-id or writable by others: $odd"
cut -d' ' -f4 "$tmp/files" >"$tmp/paths"
for path in /usr/share/man/man1/tov_privileged_cmd.1.gz /usr/share/doc/$name \
    /usr/share/bash-completion/completions/tov_privileged_cmd \
    /usr/share/zsh/site-functions/_tov_privileged_cmd \
    /usr/share/fish/vendor_completions.d/tov_privileged_cmd.fish; do
  grep -qx "$path" "$tmp/paths" || fail "no $path"
done
for dir in /usr /usr/bin /usr/share /usr/share/man /usr/share/man/man1 /usr/share/licenses /usr/share/doc \
    /usr/share/bash-completion /usr/share/bash-completion/completions /usr/share/zsh \
    /usr/share/zsh/site-functions /usr/share/zsh/vendor-completions /usr/share/fish \
    /usr/share/fish/vendor_completions.d; do
  if grep -qx "$dir" "$tmp/paths"; then fail "the package owns $dir"; fi
done
rpm -qp --licensefiles "$rpm" 2>/dev/null >"$tmp/licenses"
for text in LICENSE copyright GPL-2 GPL-3 LGPL-2.1 LGPL-3; do
  grep -qx "/usr/share/licenses/$name/$text" "$tmp/licenses" || fail "no %license $text"
done
rpm -qp --docfiles "$rpm" 2>/dev/null >"$tmp/docs"
for doc in README.md SECURITY.md examples/tov-audit-check; do
  grep -qx "/usr/share/doc/$name/$doc" "$tmp/docs" || fail "no %doc $doc: $(cat "$tmp/docs")"
done
grep -qx -- "-rwxr-xr-x root root /usr/share/doc/$name/examples/tov-audit-check" "$tmp/files" ||
  fail "examples/tov-audit-check not -rwxr-xr-x root root: $(grep -F tov-audit-check "$tmp/files")"

# The post-install step: creates the group, completes the tool.
query '%{POSTIN}' >"$tmp/post"
grep -q 'groupadd' "$tmp/post" && grep -q 'chmod 4750' "$tmp/post" ||
  fail "no post-install step giving the tool its group: $(cat "$tmp/post")"

# Install into a scratch root and remove it again.
root=$tmp/root
rpm --root "$root" --initdb
if rpm --root "$root" -i --nodeps --noscripts "$rpm" >"$tmp/rpm.log" 2>&1; then
  # The scratch root knows no group but root: rpm falls back to it.
  got=$(stat -c '%a %U:%G' "$root$tool")
  [ "$got" = "4750 root:root" ] || fail "installed tool: '$got', want '4750 root:root'"
  while read -r path; do
    [ -e "$root$path" ] || [ -L "$root$path" ] || fail "$path not installed"
  done <"$tmp/paths"
  for doc in README.md SECURITY.md; do
    cmp -s "$root/usr/share/doc/$name/$doc" "$source/$doc" || fail "installed $doc is not the tree's"
  done
  page_names_files "$root"
  cmp -s "$root/usr/share/doc/$name/examples/tov-audit-check" "$source/packaging/examples/tov-audit-check" ||
    fail "installed examples/tov-audit-check is not the tree's"
  rpm --root "$root" -V --nodeps "$name" >"$tmp/verify" 2>&1 || true
  if [ "$group" = root ] && [ -s "$tmp/verify" ]; then
    fail "rpm -V after install: $(cat "$tmp/verify")"
  fi
  cp -p "$root$tool" "$tmp/tool"
  rpm --root "$root" -e --nodeps --noscripts "$name" >"$tmp/rpm.log" 2>&1 ||
    fail "rpm -e failed: $(cat "$tmp/rpm.log")"
  [ ! -e "$root$tool" ] || fail "$tool left after rpm -e"
  [ ! -e "$root/usr/share/licenses/$name" ] || fail "licence directory left after rpm -e"
else
  fail "rpm -i into a scratch root failed: $(cat "$tmp/rpm.log")"
fi

# The post-install step run apart: the tool at a scratch path, for a group
# of its own that this machine lacks.
if [ "$(id -u)" != 0 ] || [ ! -f "$tmp/tool" ]; then
  echo "SKIP post-install step: needs root and the scratch install"
  passed "RPM: ok"
fi
test_group=tov-rpm-test
if getent group "$test_group" >/dev/null; then
  groupdel "$test_group" # left by a run that was killed
fi
on_exit() { groupdel "$test_group" >/dev/null 2>&1 || true; }
sed -e "s|^TOOL=.*|TOOL='$tmp/tool'|" -e "s|^GROUP=.*|GROUP='$test_group'|" "$tmp/post" >"$tmp/post.sh"
[ "$(grep -c -e "^TOOL='$tmp/tool'\$" -e "^GROUP='$test_group'\$" "$tmp/post.sh")" -eq 2 ] ||
  fail "the post-install step names no TOOL and GROUP to point elsewhere"
for run in first again; do
  sh "$tmp/post.sh" >"$tmp/out" 2>&1 || fail "post-install step ($run): $(cat "$tmp/out")"
  getent group "$test_group" >/dev/null || fail "post-install step ($run) did not create the group"
  got=$(stat -c '%a %U:%G' "$tmp/tool")
  [ "$got" = "4750 root:$test_group" ] || fail "after the post-install step ($run): '$got'"
done
# An administrator's own choice stays.
chmod 4710 "$tmp/tool"
sh "$tmp/post.sh" >"$tmp/out" 2>&1 || fail "post-install step (override): $(cat "$tmp/out")"
got=$(stat -c '%a %U:%G' "$tmp/tool")
[ "$got" = "4710 root:$test_group" ] || fail "the post-install step changed an administrator's mode: '$got'"

passed "RPM: ok"
