#!/usr/bin/env bash
# Installs what the build and the test peers need, builds the page (its unit and
# browser tests run on the way), builds everything with that page embedded (the
# benchmarks included, which are not run here) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/frontend-tests.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=ON
cmake --build build-tests
cd build-tests
# A test that hangs fails after five minutes instead of holding up the run.
ctest --output-on-failure -j "$(nproc)" --timeout 300
