#!/usr/bin/env bash
# Installs what the build needs, builds the application and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=OFF
cmake --build build --target vorna
exec ./build/app/vorna "$@"
