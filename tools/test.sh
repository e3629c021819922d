#!/bin/sh
# Installs what the tests need on Debian (they run as root), builds the tool
# with every test copy, and runs every test.
set -eu
cd "$(dirname "$0")/.."
if command -v apt-get >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ libssl-dev openssl libgtest-dev libgmock-dev sudo \
    bash-completion zsh fish groff-base file >/dev/null
fi
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Release -DTOV_WERROR=ON
cmake --build build-test -j "$(nproc)"
ctest --test-dir build-test --output-on-failure -j "$(nproc)"
