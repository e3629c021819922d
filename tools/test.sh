#!/bin/sh
# Installs what the tests need on Debian (they run as root), then builds and
# runs every test twice: in the release build, whose binaries are the ones
# shipped (warnings are errors), and in a build instrumented with
# AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer, where any
# report fails the test that caused it. Between the two, each fuzz target
# runs for a bounded time.
set -eu
cd "$(dirname "$0")/.."
if command -v apt-get >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ nettle-dev libgmp-dev libssl-dev openssl libgtest-dev libgmock-dev sudo \
    bash-completion zsh fish groff-base file clang-14 libclang-rt-14-dev python3 \
    rpm rpmlint python3-magic lintian dpkg-dev rsyslog rsyslog-relp systemd strace iproute2 util-linux \
    >/dev/null
fi
# PowerShell, for its completion tests, is a .NET tool: installed where dotnet
# is, once. Without it those tests are skipped.
if command -v dotnet >/dev/null 2>&1 &&
  ! dotnet tool list --global 2>/dev/null | grep -q '^powershell  *7\.6\.9 '; then
  dotnet tool install --global PowerShell --version 7.6.9 >/dev/null ||
    echo "tools/test.sh: PowerShell was not installed; its completion tests will be skipped" >&2
fi
jobs=$(nproc)

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DTOV_WERROR=ON
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"

sh fuzz/run_bounded.sh build-fuzz "${TOV_FUZZ_SECONDS:-30}"

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOV_SANITIZE=ON -DTOV_WERROR=ON
cmake --build build-sanitize -j "$jobs"
ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE packaging
