#!/bin/sh
# Installs what the build needs on Debian, builds a development copy of the
# tool into build/ (a Release build without the helper's signature files)
# and prints its help.
set -eu
cd "$(dirname "$0")/.."
if command -v apt-get >/dev/null 2>&1; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    cmake make g++ nettle-dev libgmp-dev >/dev/null
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "$@"
cmake --build build -j "$(nproc)"
./build/tov_privileged_cmd --help
