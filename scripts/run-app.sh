#!/usr/bin/env bash
# Installs what the build needs, builds the page and the application with the
# page embedded, and runs it. Each step is skipped when its inputs have not
# changed since it last ran (frontend-build.sh; Ninja rebuilds only what is out
# of date), so a start on a built tree takes seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/frontend-build.sh
# Configured once: Ninja configures again by itself when a CMake file changes.
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=OFF
cmake --build build --target vorna
exec ./build/app/vorna "$@"
