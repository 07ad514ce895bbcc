#!/usr/bin/env bash
# Installs what the build and the test peers need, builds everything (the
# benchmarks included, which are not run here) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=ON
cmake --build build-tests
cd build-tests
ctest --output-on-failure -j "$(nproc)"
