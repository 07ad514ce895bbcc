#!/usr/bin/env bash
# Installs what the build needs, builds the page and the application with the
# page embedded, and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
(cd frontend && npm ci --no-audit --no-fund && npm run build)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVRK_BUILD_TESTS=OFF
cmake --build build --target vorna
exec ./build/app/vorna "$@"
