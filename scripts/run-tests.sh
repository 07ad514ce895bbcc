#!/usr/bin/env bash
# Installs what the build and the test peers need, builds the page (its unit and
# browser tests run on the way), builds everything with that page embedded (the
# benchmarks included, which are not run here), runs every test, then builds
# the fuzz targets with clang and runs each for a short while.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/frontend-tests.sh
cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=ON
cmake --build build-tests
# A test that hangs fails after five minutes instead of holding up the run.
(cd build-tests && ctest --output-on-failure -j "$(nproc)" --timeout 300)
# Every fuzz target for a short while, as many at once as there are cores.
bash scripts/fuzz.sh --seconds 25 --parallel "$(nproc)"
